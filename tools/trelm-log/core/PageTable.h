#pragma once

#include "LogTime.h"
#include "PageConstants.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace trelm {

// Which rows the page's table carries: the first ones read, while there are
// fewer than `rowLimit` and their text stays within `byteLimit`. Once one
// row is left out, every later one is too, so the table is always the start
// of the input. Every row with a time before cutTime() is in the table, so
// the page can show single records there and bins only after it.
class PageTable {
public:
    PageTable(std::size_t rowLimit = kTableRowLimit, std::size_t byteLimit = kTableByteLimit)
        : rowLimit_(rowLimit), byteLimit_(byteLimit) {}

    // Whether a row of `bytes` goes into the table; a row without a time
    // stands before every other.
    bool admit(std::size_t bytes, bool hasTime, LogTime time);

    std::size_t rowLimit() const { return rowLimit_; }
    std::size_t byteLimit() const { return byteLimit_; }
    std::size_t rows() const { return rows_; }
    std::size_t bytes() const { return bytes_; }
    bool full() const { return full_; }
    std::uint64_t leftOut() const { return leftOut_; }
    // The earliest time of a row left out (only when full()).
    LogTime cutTime() const { return cutTime_; }

private:
    std::size_t rowLimit_;
    std::size_t byteLimit_;
    std::size_t rows_ = 0;
    std::size_t bytes_ = 0;
    bool full_ = false;
    std::uint64_t leftOut_ = 0;
    LogTime cutTime_ = std::numeric_limits<LogTime>::max();
};

}  // namespace trelm
