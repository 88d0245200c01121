#pragma once

#include "logformat/LogLevels.h"
#include "logformat/LogRecord.h"
#include "pagedata/PageConstants.h"
#include "pagedata/TimeBins.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace trelm {

constexpr std::size_t kLevelCount = sizeof kLevelNames / sizeof kLevelNames[0];

// Records of one bin by level, in the order of kLevelNames.
struct LevelCounts {
    std::array<std::uint32_t, kLevelCount> n{};
    LevelCounts& operator+=(const LevelCounts& other) {
        for (std::size_t i = 0; i < kLevelCount; ++i) n[i] += other.n[i];
        return *this;
    }
};

// The log's own events of one bin: lines that are not records, and the
// records that say how many records a process dropped.
struct LogEventCounts {
    std::uint32_t otherLines = 0;
    std::uint32_t droppedLines = 0;
    std::uint64_t droppedRecords = 0;
    LogEventCounts& operator+=(const LogEventCounts& other) {
        otherLines += other.otherLines;
        droppedLines += other.droppedLines;
        droppedRecords += other.droppedRecords;
        return *this;
    }
};

// One process as the timeline shows it.
struct Lane {
    std::string pid;
    unsigned instance = 1;  // the second process with that id is 2, and so on
    std::string group;      // its machine's folder, for a folder of them
    bool sharedByFurtherProcesses = false;  // the one lane past kLaneLimit processes
    std::vector<std::string> channels;      // channels and components it wrote, first seen first
    bool moreChannels = false;
    std::uint64_t records = 0;
    std::array<std::uint64_t, kLevelCount> byLevel{};
    LogTime first = 0;
    LogTime last = 0;
    SparseBins<LevelCounts> bins;
};

// One input file, in the order read.
struct FileSpan {
    std::string name;
    std::uint64_t records = 0;
    std::uint64_t otherLines = 0;
    bool hasTime = false;
    LogTime first = 0;
    LogTime last = 0;
};

// The count in a dropped-records message, or false when it is not one.
bool parseDroppedRecords(std::string_view message, std::uint64_t& count);

// Everything the timeline, histogram and summary show, for any number of
// records: counts by level, lane and bin. Memory grows with the number of
// processes (up to kLaneLimit lanes) and bins (up to kBinLimit), never with
// the number of records.
class PageData {
public:
    PageData() : grid_(kBinLimit) {}

    // Returns the index of the record's lane.
    std::size_t addRecord(const LogRecord& record, unsigned instance = 1, std::string_view group = std::string_view());
    // A line that is not a record, at the time of the record before it, if any.
    void addOtherLine(bool hasTime, LogTime time);
    void enterFile(std::string_view name);
    void addProblem(std::string_view message);
    void addFilteredOut(bool isRecord) { ++(isRecord ? filteredRecords_ : filteredLines_); }

    const BinGrid& grid() const { return grid_; }
    const std::vector<Lane>& lanes() const { return lanes_; }
    const SparseBins<LogEventCounts>& events() const { return events_; }
    const std::vector<FileSpan>& files() const { return files_; }
    const std::vector<std::string>& problems() const { return problems_; }
    std::uint64_t moreProblems() const { return moreProblems_; }
    std::uint64_t records() const { return records_; }
    std::uint64_t otherLines() const { return otherLines_; }
    std::uint64_t untimedLines() const { return untimedLines_; }
    const std::array<std::uint64_t, kLevelCount>& byLevel() const { return byLevel_; }
    std::uint64_t droppedLines() const { return droppedLines_; }
    std::uint64_t droppedRecords() const { return droppedRecords_; }
    // Distinct processes in the shared lane, counted up to kCountedExtraProcessLimit.
    std::size_t furtherProcesses() const { return furtherPids_.size(); }
    bool furtherProcessesCountIsLowerBound() const { return furtherPidsFull_; }
    std::uint64_t filteredRecords() const { return filteredRecords_; }
    std::uint64_t filteredLines() const { return filteredLines_; }

private:
    std::size_t laneOf(std::string_view pid, unsigned instance, std::string_view group);
    void noteChannel(Lane& lane, std::string_view name);
    void takeTime(LogTime time);
    FileSpan& currentFile();

    BinGrid grid_;
    std::vector<Lane> lanes_;
    std::unordered_map<std::string, std::size_t> laneByPid_;
    std::string lastPid_;
    unsigned lastInstance_ = 1;
    std::string lastGroup_;
    std::size_t lastLane_ = 0;
    bool hasLastLane_ = false;
    std::size_t sharedLane_ = 0;
    bool hasSharedLane_ = false;
    std::unordered_set<std::size_t> furtherPids_;  // by hash: memory flat whatever the ids hold
    bool furtherPidsFull_ = false;

    SparseBins<LogEventCounts> events_;
    std::vector<FileSpan> files_;
    std::map<std::string, std::size_t, std::less<>> fileNumbers_;
    std::size_t currentFile_ = 0;
    std::vector<std::string> problems_;
    std::uint64_t moreProblems_ = 0;

    std::uint64_t records_ = 0;
    std::uint64_t otherLines_ = 0;
    std::uint64_t untimedLines_ = 0;  // lines before the first record: binned with it
    std::uint64_t untimedPending_ = 0;
    std::array<std::uint64_t, kLevelCount> byLevel_{};
    std::uint64_t droppedLines_ = 0;
    std::uint64_t droppedRecords_ = 0;
    std::uint64_t filteredRecords_ = 0;
    std::uint64_t filteredLines_ = 0;
};

}  // namespace trelm
