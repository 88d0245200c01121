#include "app/MergedTimeline.h"

#include "ReaderConstants.h"

#include <algorithm>
#include <iterator>

namespace trelm {

void HeldLines::add(std::string_view line, const LogRecord* record, LogTime time, const RecordOrigin& origin) {
    // Behind every held line of its time or earlier, within its file.
    std::size_t place = held_.size();
    if (reorder_) {
        while (place > head_ && held_[place - 1].file == file_ && held_[place - 1].time > time) {
            --place;
        }
    }
    const auto at = held_.emplace(held_.begin() + static_cast<std::ptrdiff_t>(place));
    if (!spare_.empty()) {
        at->line = std::move(spare_.back());
        spare_.pop_back();
    }
    at->keep(line, record, time, origin);
    at->file = file_;
}

void HeldLines::record(const LogRecord& record, std::string_view line, const RecordOrigin& origin) {
    add(line, &record, record.time, origin);
    lastTime_ = record.time;
    newest_ = std::max(newest_, record.time);
}

void HeldLines::otherLine(std::string_view line) {
    // A line given unsplit that begins with a timestamp stands at its time.
    LogTime time = 0;
    if (!out_.usesFields() && line.size() > kTimestampChars &&
        parseTimestamp(line.substr(0, kTimestampChars), time)) {
        lastTime_ = time;
        newest_ = std::max(newest_, time);
    }
    add(line, nullptr, lastTime_, RecordOrigin());
}

void HeldLines::fileChanged(std::string_view name) {
    files_.emplace_back(name);
    file_ = files_.size() - 1;
    lastTime_ = kEarliestTime;
    newest_ = kEarliestTime;
}

void HeldLines::handOnFront(RecordSink& out) {
    Held& held = held_[head_];
    held.handOn(out, record_);
    if (spare_.size() < kHeldSpareLines) {
        spare_.push_back(std::move(held.line));
    }
    ++head_;
    if (head_ == held_.size()) {
        held_.clear();
        head_ = 0;
    } else if (head_ >= kHeldSpareLines) {
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
}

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
            if (shift.machine == name) {
                machine.shift = shift.offset;
            }
        }
    }
}

bool MergedTimeline::fill(Machine& machine) {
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
    const Machine* shownMachine = nullptr;
    std::size_t shownFile = 0;
    for (;;) {
        // The machine whose next line is the oldest, and the time the next
        // of the others stands at: its lines go on up to there in one run.
        Machine* oldest = nullptr;
        LogTime oldestTime = 0;
        bool hasNext = false;
        LogTime nextTime = 0;
        std::size_t oldestAt = 0;
        std::size_t nextAt = 0;
        for (std::size_t at = 0; at < machines_.size(); ++at) {
            Machine& machine = *machines_[at];
            if (!fill(machine)) {
                continue;
            }
            const LogTime time = machine.held.frontTime() + machine.shift;
            if (oldest == nullptr || time < oldestTime) {
                if (oldest != nullptr) {
                    hasNext = true;
                    nextTime = oldestTime;
                    nextAt = oldestAt;
                }
                oldest = &machine;
                oldestTime = time;
                oldestAt = at;
            } else if (!hasNext || time < nextTime) {
                hasNext = true;
                nextTime = time;
                nextAt = at;
            }
        }
        if (oldest == nullptr) {
            return;
        }
        // Equal times go to the machine named first.
        do {
            const std::size_t file = oldest->held.frontFile();
            if (oldest != shownMachine || file != shownFile) {
                shownMachine = oldest;
                shownFile = file;
                out_.fileChanged(oldest->held.fileName(file));
            }
            oldest->held.handOnFront(out_);
        } while (fill(*oldest) &&
                 (!hasNext || oldest->held.frontTime() + oldest->shift < nextTime ||
                  (oldest->held.frontTime() + oldest->shift == nextTime && oldestAt < nextAt)));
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
