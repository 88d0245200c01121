#include "records/ReorderWriter.h"

#include "ReaderConstants.h"

#include <cstdint>

namespace trelm {

void ReorderWriter::hold(std::size_t at, std::string_view line, const LogRecord* record, LogTime time,
                         const RecordOrigin& origin) {
    Held held;
    if (!spare_.empty()) {
        held.line = std::move(spare_.back());
        spare_.pop_back();
    }
    held.keep(line, record, time, origin);
    held_.insert(held_.begin() + static_cast<std::ptrdiff_t>(at), std::move(held));
}

void ReorderWriter::handOn(Held& held) {
    held.handOn(inner_, record_);
    if (spare_.size() < kReorderSpareLines) {
        spare_.push_back(std::move(held.line));
    }
}

void ReorderWriter::releaseOlderThan(LogTime time) {
    while (!held_.empty() && (held_.front().time < time || held_.size() > kReorderHeldLimit)) {
        handOn(held_.front());
        held_.pop_front();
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
    hold(at, line, &record, time, origin);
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
    hold(at, line, nullptr, lastTime_);
}

void ReorderWriter::flush() {
    for (auto& held : held_) {
        handOn(held);
    }
    held_.clear();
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
