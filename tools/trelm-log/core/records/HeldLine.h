#pragma once

#include "logformat/LogRecord.h"
#include "RecordSink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trelm {

// A line held back by a stage that changes the order of lines (the reorder
// window, the merged timeline): where its text lies in the queue's store
// and, for a record, where each field lies in it, so that the record is not
// split again when it is handed on.
struct HeldLine {
    std::size_t at = 0;  // in the queue's text
    std::uint32_t size = 0;
    bool isRecord = false;
    int level = 0;
    LogTime time = 0;
    RecordOrigin origin;
    std::size_t file = 0;  // the holder's own number of the file it came from
    // A record's fields, each where it begins in the text and how long it
    // is; set only for a record (clearing them for every line costs more
    // than the rest of holding it).
    struct Field {
        std::uint32_t at;
        std::uint32_t size;
    };
    std::array<Field, kFieldCount> fields;
};

// The lines held, oldest first, a line taken in at any place and handed on
// from the front. Their texts lie one after another in one store, in the
// order they came, and the lines in one array: holding a line copies its
// text once and allocates nothing once both have grown to what the window
// holds, and what is handed on next lies close to what was handed on last.
class HeldLineQueue {
public:
    bool empty() const { return head_ == lines_.size(); }
    std::size_t size() const { return lines_.size() - head_; }
    // The line `at` places behind the front.
    const HeldLine& operator[](std::size_t at) const { return lines_[head_ + at]; }
    const HeldLine& front() const { return lines_[head_]; }

    // Takes a line (a record's when `record` is given) in at `place`
    // (0 the front, size() the back).
    void insert(std::size_t place, std::string_view text, const LogRecord* record, LogTime time,
                const RecordOrigin& origin, std::size_t file);
    // Hands the front line on to `out`, the record made again in `scratch`, and drops it.
    void handOnFront(RecordSink& out, LogRecord& scratch);

private:
    // Drops the lines handed on, and the texts no line held needs.
    void compact();

    std::vector<HeldLine> lines_;
    std::size_t head_ = 0;
    std::string text_;
};

}  // namespace trelm
