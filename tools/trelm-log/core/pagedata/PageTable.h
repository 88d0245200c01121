#pragma once

#include "logformat/LogTime.h"
#include "pagedata/PageConstants.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <string>

namespace trelm {

// Which rows the page's table carries. While everything fits, every row,
// in the order read. When the input has more: the first rows, every WARN and
// above after them (up to the bound's number of rows and bytes more), and
// the newest rows (a quarter of the bound), so that the end of the log, the live file
// among it, is always in the table. Rows are handed on in the order read;
// the newest are held until finish(). The rows left out lie between
// cutTime() and lastLeftOutTime(): everything outside that span is in the
// table, and within it the WARN-and-above rows (all of them unless
// severeLeftOut() says otherwise).
class PageTable {
public:
    using RowSink = std::function<void(const std::string& row)>;

    PageTable(std::size_t rowLimit = kTableRowLimit, std::size_t byteLimit = kTableByteLimit);

    // A row of the table's text; `bytes` is what it costs in the page.
    // A row without a time stands before every other.
    void add(std::string& row, std::size_t bytes, bool hasTime, LogTime time, bool severe, const RowSink& write);
    // Hands on the newest rows held back.
    void finish(const RowSink& write);

    std::size_t rowLimit() const { return rowLimit_; }
    std::size_t byteLimit() const { return byteLimit_; }
    std::size_t rows() const { return rows_; }
    std::size_t bytes() const { return bytes_; }
    bool full() const { return leftOut_ != 0; }
    std::uint64_t leftOut() const { return leftOut_; }
    std::uint64_t severeKept() const { return severeKept_; }
    std::uint64_t severeLeftOut() const { return severeLeftOut_; }
    std::size_t newestRows() const { return newestRows_; }
    // The earliest and latest time of a row left out (only when full()).
    LogTime cutTime() const { return cutTime_; }
    LogTime lastLeftOutTime() const { return lastLeftOutTime_; }

private:
    struct Held {
        std::string row;
        std::size_t bytes = 0;
        bool hasTime = false;
        LogTime time = 0;
        bool severe = false;
    };
    void place(Held& held, const RowSink& write);
    void take(std::size_t bytes) {
        ++rows_;
        bytes_ += bytes;
    }

    std::size_t rowLimit_;
    std::size_t byteLimit_;
    std::size_t newestRowLimit_;
    std::size_t newestByteLimit_;
    std::size_t severeRowLimit_;
    std::size_t severeByteLimit_;
    std::deque<Held> newest_;
    std::size_t newestBytes_ = 0;
    std::size_t newestRows_ = 0;
    std::size_t rows_ = 0;
    std::size_t bytes_ = 0;
    std::uint64_t severeKept_ = 0;
    std::size_t severeBytes_ = 0;
    std::uint64_t severeLeftOut_ = 0;
    std::uint64_t leftOut_ = 0;
    LogTime cutTime_ = std::numeric_limits<LogTime>::max();
    LogTime lastLeftOutTime_ = std::numeric_limits<LogTime>::min();
};

}  // namespace trelm
