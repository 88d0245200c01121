/*
 * Puts records that arrive slightly out of time order back in order before the inner writer gets
 * them. While holding is on, each line is inserted by time into a sorted queue, and a record's
 * arrival releases what has fallen behind the window. File changes, problems and the end flush the
 * queue first, so no line crosses them.
 */
#include "ReorderWriter.h"

#include "ReaderConstants.h"

#include <cstdint>

namespace trelm {

void ReorderWriter::handOn(Held& held) {
    // Only the line's text, kind and time are held, so its fields are split again here.
    if (held.isRecord && parseRecord(held.line, record_)) {
        inner_.record(record_, held.line);
    } else {
        inner_.otherLine(held.line);
    }
}

void ReorderWriter::releaseOlderThan(LogTime time) {
    while (!held_.empty() && (held_.front().time < time || held_.size() > kReorderHeldLimit)) {
        handOn(held_.front());
        held_.pop_front();
    }
}

void ReorderWriter::record(const LogRecord& record, std::string_view line) {
    if (!holding_) {
        inner_.record(record, line);
        return;
    }
    const LogTime time = record.time;
    // Behind every held line of its time or earlier.
    std::size_t at = held_.size();
    // Equal times keep their order of arrival: with 100, 120 and 120 held, a record at 110 goes
    // second and another at 120 goes last.
    while (at > 0 && held_[at - 1].time > time) {
        --at;
    }
    if (at != held_.size()) {
        ++moved_;
    }
    held_.insert(held_.begin() + static_cast<std::ptrdiff_t>(at), Held{std::string(line), true, time});
    hasTime_ = true;
    lastTime_ = time;
    if (time > newest_) {
        newest_ = time;
    }
    // With a window of 50 and the newest at 170, lines before 120 go out and one at 120 stays.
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
    held_.insert(held_.begin() + static_cast<std::ptrdiff_t>(at), Held{std::string(line), false, lastTime_});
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
    // Without this, a file older than the one before would have its records released at once,
    // unsorted.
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
