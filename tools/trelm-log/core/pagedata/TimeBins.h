#pragma once

#include "logformat/LogTime.h"

#include <cstdint>
#include <map>

namespace trelm {

// The next wider bin: 10 ms, 50, 100, 500 ms, 1 s, 5, 10, 30 s, 1 min, 5, 10,
// 30 min, 1 h, 2, 6, 12 h, 1 day, then twice as many days each step. Each
// width divides the next, so bins of one width merge into bins of the next.
LogTime nextBinWidth(LogTime width);

// The bin a time falls in, counted from 01/01/70 00:00 of the log's clock
// (floor division, so times before it bin too).
inline LogTime binOf(LogTime time, LogTime width) {
    const LogTime q = time / width;
    return (time % width != 0 && time < 0) ? q - 1 : q;
}

// The width shared by every binned count of the page: it starts narrow and
// steps up the ladder as the span of the times seen grows, so that the span
// always fits in `limit` bins.
class BinGrid {
public:
    explicit BinGrid(std::size_t limit);
    // Takes in a time; returns the factor by which the width grew (1: it did not).
    LogTime take(LogTime time);
    LogTime width() const { return width_; }
    bool empty() const { return !any_; }
    LogTime firstTime() const { return first_; }
    LogTime lastTime() const { return last_; }

private:
    std::size_t limit_;
    LogTime width_;
    bool any_ = false;
    LogTime first_ = 0;
    LogTime last_ = 0;
};

// Counts by bin, only for bins that have any; `Counts` has operator+=.
template <typename Counts>
class SparseBins {
public:
    Counts& at(LogTime bin) {
        if (!hasLast_ || bin != lastBin_) {
            last_ = &bins_[bin];
            lastBin_ = bin;
            hasLast_ = true;
        }
        return *last_;
    }
    // After the width grew by `factor`: bin k becomes bin floor(k / factor).
    void regroup(LogTime factor) {
        if (factor == 1) {
            return;
        }
        std::map<LogTime, Counts> merged;
        for (const auto& [bin, counts] : bins_) {
            merged[binOf(bin, factor)] += counts;
        }
        bins_.swap(merged);
        hasLast_ = false;
    }
    const std::map<LogTime, Counts>& bins() const { return bins_; }

private:
    std::map<LogTime, Counts> bins_;
    Counts* last_ = nullptr;
    LogTime lastBin_ = 0;
    bool hasLast_ = false;
};

}  // namespace trelm
