/*
 * Holds lines back in one text store and passes them to a sink from the front. insert() appends
 * the text to the store and puts an entry with its offset at the wanted place, so entries stay
 * right when the store grows. handOnFront() rebuilds the record from those offsets and moves head_
 * on; space is given back when the queue runs empty or compact() is called.
 */
#include "records/HeldLine.h"

#include "ReaderConstants.h"

#include <algorithm>
#include <iterator>

namespace trelm {

void HeldLineQueue::insert(std::size_t place, std::string_view text, const LogRecord* record, LogTime time,
                           const RecordOrigin& origin, std::size_t file) {
    if (empty()) {
        lines_.clear();
        head_ = 0;
        text_.clear();
    }
    HeldLine held;
    held.at = text_.size();
    held.size = static_cast<std::uint32_t>(text.size());
    held.isRecord = record != nullptr;
    held.time = time;
    held.origin = origin;
    held.file = file;
    if (record != nullptr) {
        held.level = record->level;
        for (std::size_t field = 0; field < kFieldCount; ++field) {
            // Offsets count from the start of `text`, so each field of the record must be a view
            // into that same text.
            held.fields[field] = {static_cast<std::uint32_t>(record->fields[field].data() - text.data()),
                                  static_cast<std::uint32_t>(record->fields[field].size())};
        }
    }
    text_.append(text.data(), text.size());
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(head_ + place), held);
}

void HeldLineQueue::handOnFront(RecordSink& out, LogRecord& scratch) {
    const HeldLine& held = lines_[head_];
    const std::string_view text(text_.data() + held.at, held.size);
    if (held.isRecord) {
        for (std::size_t field = 0; field < kFieldCount; ++field) {
            scratch.fields[field] = text.substr(held.fields[field].at, held.fields[field].size);
        }
        scratch.level = held.level;
        scratch.time = held.time;
        out.record(scratch, text, held.origin);
    } else {
        out.otherLine(text);
    }
    // Moved on only after the sink returns: `held` and the views it was given point into storage
    // that the steps below clear or shift.
    ++head_;
    if (empty()) {
        lines_.clear();
        head_ = 0;
        text_.clear();
    } else if (head_ >= kHeldCompactLines && head_ >= size()) {
        // At least as many entries are done with as are held, so moving the rest stays cheap per
        // line.
        compact();
    }
}

void HeldLineQueue::compact() {
    lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
    // A line taken in out of its order lies behind the texts of lines that
    // are handed on after it: the oldest text still needed is where the store begins.
    std::size_t first = text_.size();
    for (const auto& held : lines_) {
        first = std::min(first, held.at);
    }
    // With texts held at 40, 25 and 60, the first 25 bytes go and the offsets become 15, 0 and 35.
    text_.erase(0, first);
    for (auto& held : lines_) {
        held.at -= first;
    }
}

}  // namespace trelm
