/*
 * Turns records and other lines, as they are read, into counts by lane, file, level and time bin.
 * addRecord hands its time to the grid first, because that can widen the bins and renumber those
 * already filled; just then does it choose the lane and work out the bin. Lines that come before
 * any time is known wait in a pending count, which the next record moves into its own bin. The
 * lane and file used last are remembered by index, since the vectors holding them may move their
 * elements as they grow.
 */
#include "pagedata/PageData.h"

#include "records/ProcessInstances.h"

#include "TerminalText.h"

#include <algorithm>
#include <functional>

namespace trelm {

// Accepts just the fixed start, one to ten digits and the fixed end, so "The log file was busy: 42
// records of this process were dropped." gives 42. On any mismatch count is left as it was.
bool parseDroppedRecords(std::string_view message, std::uint64_t& count) {
    constexpr std::string_view start(kDroppedRecordsStart);
    constexpr std::string_view end(kDroppedRecordsEnd);
    // The length test comes first: it demands at least one digit and keeps the second substr from
    // starting before the text.
    if (message.size() <= start.size() + end.size() || message.substr(0, start.size()) != start ||
        message.substr(message.size() - end.size()) != end) {
        return false;
    }
    const std::string_view digits = message.substr(start.size(), message.size() - start.size() - end.size());
    // Ten digits give at most 9,999,999,999, so the 64-bit sum below can't overflow.
    if (digits.size() > 10) {
        return false;
    }
    std::uint64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return false;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    count = value;
    return true;
}

FileSpan& PageData::currentFile() {
    if (files_.empty()) {
        files_.emplace_back();  // lines handed over before any file was named (tests)
        currentFile_ = 0;
    }
    return files_[currentFile_];
}

void PageData::enterFile(std::string_view name) {
    // A merged timeline goes back and forth between the machines' files:
    // each file is one entry, however often it is entered.
    auto found = fileNumbers_.find(name);
    if (found == fileNumbers_.end()) {
        // The size before emplace_back is the index the new entry is about to get.
        found = fileNumbers_.emplace(std::string(name), files_.size()).first;
        files_.emplace_back();
        files_.back().name = std::string(name);
    }
    currentFile_ = found->second;
}

void PageData::addProblem(std::string_view message) {
    if (problems_.size() < kProblemLimit) {
        problems_.emplace_back(message);
    } else {
        ++moreProblems_;
    }
}

void PageData::takeTime(LogTime time) {
    const LogTime factor = grid_.take(time);
    if (factor != 1) {
        // Lanes and events share one grid, so they are regrouped together; otherwise their old bin
        // numbers would mean other times than new ones.
        for (auto& lane : lanes_) {
            lane.bins.regroup(factor);
        }
        events_.regroup(factor);
    }
}

std::size_t PageData::laneOf(std::string_view pid, unsigned instance, std::string_view group) {
    // Records of one process come in runs: the last lane is tried first.
    if (hasLastLane_ && pid == lastPid_ && instance == lastInstance_ && group == lastGroup_) {
        return lastLane_;
    }
    // The uncut pid is kept for the run check above and for the hash: a cut one would not match
    // the next record's long pid.
    const std::string_view full = pid;
    pid = pid.substr(0, cutAtCharacter(pid, kPageFieldBytes));
    // The separator keeps group "a" with pid "bc" apart from group "ab" with pid "c".
    const std::string key = std::string(group) + (group.empty() ? "" : "\x1f") + instanceLabel(pid, instance);
    std::size_t index = 0;
    const auto found = laneByPid_.find(key);
    if (found != laneByPid_.end()) {
        // The shared lane doesn't count towards the limit, so lanes_ holds at most 257 entries.
        index = found->second;
    } else if (lanes_.size() - (hasSharedLane_ ? 1 : 0) < kLaneLimit) {
        index = lanes_.size();
        lanes_.emplace_back();
        lanes_.back().pid = std::string(pid);
        lanes_.back().instance = instance;
        lanes_.back().group = std::string(group);
        laneByPid_.emplace(key, index);
    } else {
        if (!hasSharedLane_) {
            hasSharedLane_ = true;
            sharedLane_ = lanes_.size();
            lanes_.emplace_back();
            lanes_.back().sharedByFurtherProcesses = true;
        }
        index = sharedLane_;
        const std::size_t hash = std::hash<std::string_view>()(full) * 31 + instance;
        if (furtherPids_.size() < kCountedExtraProcessLimit) {
            furtherPids_.insert(hash);
        } else if (furtherPids_.count(hash) == 0) {
            furtherPidsFull_ = true;
        }
    }
    lastPid_.assign(full.data(), full.size());
    lastInstance_ = instance;
    lastGroup_.assign(group.data(), group.size());
    lastLane_ = index;
    hasLastLane_ = true;
    return index;
}

void PageData::noteChannel(Lane& lane, std::string_view name) {
    // Cut before the search, so that a long name matches its stored, cut form.
    name = name.substr(0, cutAtCharacter(name, kPageFieldBytes));
    if (name.empty() || std::find(lane.channels.begin(), lane.channels.end(), name) != lane.channels.end()) {
        return;
    }
    if (lane.channels.size() < kLaneChannelLimit) {
        lane.channels.emplace_back(name);
    } else {
        lane.moreChannels = true;
    }
}

std::size_t PageData::addRecord(const LogRecord& record, unsigned instance, std::string_view group) {
    const LogTime time = record.time;
    takeTime(time);
    const std::size_t level = levelIndex(record.level);
    const std::size_t index = laneOf(record.fields[kContext1], instance, group);
    Lane& lane = lanes_[index];
    // The tests for zero records must run before the count goes up, or the first record's time
    // would be compared with the initial 0.
    if (lane.records == 0 || time < lane.first) lane.first = time;
    if (lane.records == 0 || time > lane.last) lane.last = time;
    ++lane.records;
    ++lane.byLevel[level];
    noteChannel(lane, record.fields[kContext3]);
    noteChannel(lane, record.fields[kContext4]);
    const LogTime bin = binOf(time, grid_.width());
    ++lane.bins.at(bin).n[level];

    ++records_;
    ++byLevel_[level];
    FileSpan& file = currentFile();
    if (!file.hasTime || time < file.first) file.first = time;
    if (!file.hasTime || time > file.last) file.last = time;
    file.hasTime = true;
    ++file.records;

    std::uint64_t dropped = 0;
    if (parseDroppedRecords(record.fields[kMessage], dropped)) {
        ++droppedLines_;
        droppedRecords_ += dropped;
        LogEventCounts& events = events_.at(bin);
        ++events.droppedLines;
        events.droppedRecords += dropped;
    }
    if (untimedPending_ != 0) {
        events_.at(bin).otherLines += static_cast<std::uint32_t>(untimedPending_);
        untimedPending_ = 0;
    }
    return index;
}

void PageData::addOtherLine(bool hasTime, LogTime time) {
    ++otherLines_;
    ++currentFile().otherLines;
    if (!hasTime) {
        ++untimedLines_;
        ++untimedPending_;
        return;
    }
    takeTime(time);
    ++events_.at(binOf(time, grid_.width())).otherLines;
}

}  // namespace trelm
