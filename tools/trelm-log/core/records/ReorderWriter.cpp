#include "records/ReorderWriter.h"

#include "ReaderConstants.h"

#include <cstdint>

namespace trelm {

void ReorderWriter::releaseOlderThan(LogTime time) {
    while (!held_.empty() && (held_.front().time < time || held_.size() > kReorderHeldLimit)) {
        held_.handOnFront(inner_, record_);
    }
}

void ReorderWriter::record(const LogRecord& record, std::string_view line, const RecordOrigin& origin) {
    if (!holding_) {
        inner_.record(record, line, origin);
        return;
    }
    const LogTime time = record.time;
    // Behind every held line of its time or earlier.
    std::size_t at = held_.size();
    while (at > 0 && held_[at - 1].time > time) {
        --at;
    }
    if (at != held_.size()) {
        ++moved_;
    }
    held_.insert(at, line, &record, time, origin, 0);
    hasTime_ = true;
    lastTime_ = time;
    if (time > newest_) {
        newest_ = time;
    }
    releaseOlderThan(newest_ - kReorderWindowMs);
}

void ReorderWriter::otherLine(std::string_view line) {
    if (!holding_ || !hasTime_) {
        flush();
        inner_.otherLine(line);
        return;
    }
    // Right behind the record before it, wherever that went.
    std::size_t at = held_.size();
    while (at > 0 && held_[at - 1].time > lastTime_) {
        --at;
    }
    held_.insert(at, line, nullptr, lastTime_, RecordOrigin(), 0);
}

void ReorderWriter::flush() {
    while (!held_.empty()) {
        held_.handOnFront(inner_, record_);
    }
}

void ReorderWriter::fileChanged(std::string_view name) {
    flush();
    hasTime_ = false;
    newest_ = 0;
    inner_.fileChanged(name);
}

void ReorderWriter::problem(std::string_view message) {
    flush();
    inner_.problem(message);
}

void ReorderWriter::finished() {
    flush();
    inner_.finished();
}

}  // namespace trelm
