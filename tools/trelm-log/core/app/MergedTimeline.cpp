/*
 * Merges the machines' lines by handing on, again and again, the front line with the earliest
 * shifted time. A machine's reader sends its blocks through its LineProcessor into its HeldLines,
 * and run() takes them out there, refilling a machine only after one of its lines is gone. Sorting
 * within a file is done on insertion in HeldLines; run() only compares fronts.
 */
#include "app/MergedTimeline.h"

#include "ReaderConstants.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace trelm {

void HeldLines::add(std::string_view line, const LogRecord* record, LogTime time, const RecordOrigin& origin) {
    // Behind every held line of its time or earlier, within its file.
    std::size_t place = held_.size();
    // With 10, 12 and 15 held, a new line at 12 steps over 15, stops at the equal 12 and goes in
    // between them. Without reordering it would go last.
    if (reorder_) {
        while (place > 0 && held_[place - 1].file == file_ && held_[place - 1].time > time) {
            --place;
        }
    }
    held_.insert(place, line, record, time, origin, file_);
}

void HeldLines::record(const LogRecord& record, std::string_view line, const RecordOrigin& origin) {
    add(line, &record, record.time, origin);
    // The record's own time, even when it is older than others held, so that the lines after it
    // are placed behind it.
    lastTime_ = record.time;
    // A late record must not pull this back, since frontReady() measures the reorder window from
    // it.
    newest_ = std::max(newest_, record.time);
}

void HeldLines::otherLine(std::string_view line) {
    // A line given unsplit that begins with a timestamp stands at its time.
    LogTime time = 0;
    if (!out_.usesFields() && line.size() > kTimestampChars && timestamps_.parse(line, time)) {
        lastTime_ = time;
        newest_ = std::max(newest_, time);
    }
    add(line, nullptr, lastTime_, RecordOrigin());
}

void HeldLines::fileChanged(std::string_view name) {
    files_.emplace_back(name);
    // From here on frontReady() lets the lines of earlier files go, whatever their times.
    file_ = files_.size() - 1;
    lastTime_ = kEarliestTime;
    newest_ = kEarliestTime;
}

// The processor keeps references to held and the reader is built on both, so the members must stay
// declared in this order.
MergedTimeline::Machine::Machine(std::string machineName, const RecordFilter& filter, ProcessInstances& instances,
                                 bool reorderRecords, RecordSink& out, OutputBuffer& buffer, Console& console)
    : name(std::move(machineName)),
      held(out, reorderRecords),
      lines(filter, held, &instances, name),
      reader(lines, held, buffer, console) {
    // Small reads keep the lines held of each machine few, and in the cache.
    reader.setBlockBytes(kMergedBlockBytes);
}

MergedTimeline::MergedTimeline(const SourceList& sources, const RecordFilter& filter, ProcessInstances& instances,
                               bool reorder, const std::vector<Shift>& shifts, RecordSink& out, OutputBuffer& buffer,
                               Console& console)
    : out_(out) {
    for (const auto& name : sources.machines()) {
        machines_.push_back(std::make_unique<Machine>(name, filter, instances, reorder, out, buffer, console));
        Machine& machine = *machines_.back();
        for (const auto& file : sources.files) {
            if (file.machine == name) {
                machine.files.push_back(file);
            }
        }
        for (const auto& shift : shifts) {
            // The last shift given for a machine wins.
            if (shift.machine == name) {
                machine.shift = shift.offset;
            }
        }
    }
}

bool MergedTimeline::fill(Machine& machine) {
    // Each turn takes one step and looks again. A file that leaves the reader closed is passed
    // over by the next turn. Since end() makes what is still held ready, false means that the
    // queue is empty too.
    while (!machine.held.frontReady()) {
        if (machine.reader.isOpen()) {
            machine.reader.readBlock();
        } else if (machine.next < machine.files.size()) {
            machine.reader.openFile(machine.files[machine.next++]);
        } else if (!machine.ended) {
            machine.ended = true;
            machine.held.end();
        } else {
            return false;
        }
    }
    return true;
}

void MergedTimeline::run() {
    // Each machine's next line's place in the timeline, kept: only the
    // machine that handed lines on reads on, so only its place changes.
    constexpr LogTime kNone = std::numeric_limits<LogTime>::max();
    std::vector<LogTime> next(machines_.size(), kNone);
    const auto place = [&](std::size_t at) {
        Machine& machine = *machines_[at];
        // The shift is added only for the comparison; the held time stays as logged.
        next[at] = fill(machine) ? machine.held.frontTime() + machine.shift : kNone;
    };
    for (std::size_t at = 0; at < machines_.size(); ++at) {
        place(at);
    }
    const Machine* shownMachine = nullptr;
    std::size_t shownFile = 0;
    for (;;) {
        // The oldest next line (equal times: the machine named first), and
        // the place of the next of the others: its lines go on up to there.
        std::size_t oldestAt = machines_.size();
        std::size_t secondAt = machines_.size();
        for (std::size_t at = 0; at < machines_.size(); ++at) {
            if (next[at] == kNone) {
                continue;
            }
            if (oldestAt == machines_.size() || next[at] < next[oldestAt]) {
                // For times 30, 10, 20 the second machine displaces the first, which becomes
                // second, and then 20 displaces 30: the run goes on up to 20.
                secondAt = oldestAt;
                oldestAt = at;
            } else if (secondAt == machines_.size() || next[at] < next[secondAt]) {
                secondAt = at;
            }
        }
        if (oldestAt == machines_.size()) {
            return;
        }
        Machine& oldest = *machines_[oldestAt];
        const bool others = secondAt != machines_.size();
        const LogTime until = others ? next[secondAt] : kNone;
        do {
            const std::size_t file = oldest.held.frontFile();
            // File numbers start at 0 in each machine, so both machine and file must be compared.
            if (&oldest != shownMachine || file != shownFile) {
                shownMachine = &oldest;
                shownFile = file;
                out_.fileChanged(oldest.held.fileName(file));
            }
            oldest.held.handOnFront(out_);
            place(oldestAt);
        } while (next[oldestAt] != kNone &&
                 (!others || next[oldestAt] < until || (next[oldestAt] == until && oldestAt < secondAt)));
    }
}

int MergedTimeline::exitCode() const {
    int code = 0;
    for (const auto& machine : machines_) {
        code = std::max(code, machine->reader.exitCode());
    }
    return code;
}

}  // namespace trelm
