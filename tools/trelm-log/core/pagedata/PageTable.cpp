#include "pagedata/PageTable.h"

#include <algorithm>

namespace trelm {

PageTable::PageTable(std::size_t rowLimit, std::size_t byteLimit)
    : rowLimit_(rowLimit),
      byteLimit_(byteLimit),
      newestRowLimit_(rowLimit / kNewestShareDivisor),
      newestByteLimit_(byteLimit / kNewestShareDivisor),
      severeRowLimit_(rowLimit),
      severeByteLimit_(byteLimit) {}

void PageTable::add(std::string& row, std::size_t bytes, bool hasTime, LogTime time, bool severe,
                    const RowSink& write) {
    // The start of the input, while there is room beside the newest rows' share.
    if (leftOut_ == 0 && newest_.empty() && rows_ < rowLimit_ - newestRowLimit_ &&
        bytes_ + bytes <= byteLimit_ - newestByteLimit_) {
        take(bytes);
        write(row);
        return;
    }
    newest_.push_back(Held{std::move(row), bytes, hasTime, time, severe});
    newestBytes_ += bytes;
    while (newest_.size() > newestRowLimit_ || newestBytes_ > newestByteLimit_) {
        Held oldest = std::move(newest_.front());
        newest_.pop_front();
        newestBytes_ -= oldest.bytes;
        place(oldest, write);
    }
}

// A row that is no longer among the newest: it goes on from the start while
// nothing was left out and everything held still fits, or it is kept for
// its level, or it is left out.
void PageTable::place(Held& held, const RowSink& write) {
    if (leftOut_ == 0 && rows_ + newest_.size() < rowLimit_ && bytes_ + held.bytes + newestBytes_ <= byteLimit_) {
        take(held.bytes);
        write(held.row);
        return;
    }
    if (held.severe && severeKept_ < severeRowLimit_ && severeBytes_ + held.bytes <= severeByteLimit_) {
        ++severeKept_;
        severeBytes_ += held.bytes;
        take(held.bytes);
        write(held.row);
        return;
    }
    ++leftOut_;
    severeLeftOut_ += held.severe ? 1 : 0;
    const LogTime time = held.hasTime ? held.time : std::numeric_limits<LogTime>::min();
    cutTime_ = std::min(cutTime_, time);
    lastLeftOutTime_ = std::max(lastLeftOutTime_, time);
}

void PageTable::finish(const RowSink& write) {
    newestRows_ = leftOut_ != 0 ? newest_.size() : 0;
    for (auto& held : newest_) {
        take(held.bytes);
        write(held.row);
    }
    newest_.clear();
    newestBytes_ = 0;
}

}  // namespace trelm
