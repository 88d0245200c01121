/*
 * Keeps one bin width under which the span of all times seen fits the limit. BinGrid::take
 * stretches the span, climbs nextBinWidth as needed and returns the growth, by which counts kept
 * at the old width must be regrouped before more are added.
 */
#include "pagedata/TimeBins.h"

#include "pagedata/PageConstants.h"

namespace trelm {
namespace {

constexpr LogTime kLadder[] = {
    10, 50, 100, 500,                                                      // milliseconds
    kMsPerSecond, 5 * kMsPerSecond, 10 * kMsPerSecond, 30 * kMsPerSecond,  // seconds
    kMsPerMinute, 5 * kMsPerMinute, 10 * kMsPerMinute, 30 * kMsPerMinute,  // minutes
    60 * kMsPerMinute, 120 * kMsPerMinute, 360 * kMsPerMinute, 720 * kMsPerMinute,  // hours
    1440 * kMsPerMinute,                                                   // a day
};

}  // namespace

LogTime nextBinWidth(LogTime width) {
    for (LogTime step : kLadder) {
        if (step > width) {
            return step;
        }
    }
    return width * 2;
}

// The limit must be at least 1, since a single time already takes one bin.
BinGrid::BinGrid(std::size_t limit) : limit_(limit), width_(kFirstBinWidth) {}

LogTime BinGrid::take(LogTime time) {
    if (!any_) {
        any_ = true;
        first_ = last_ = time;
    } else if (time < first_) {
        first_ = time;
    } else if (time > last_) {
        last_ = time;
    } else {
        return 1;
    }
    LogTime factor = 1;
    while (static_cast<std::uint64_t>(binOf(last_, width_) - binOf(first_, width_)) + 1 > limit_) {
        const LogTime next = nextBinWidth(width_);
        // One call may climb several steps: from 10 past 50 to 100 the factor is 5 * 2 = 10.
        factor *= next / width_;
        width_ = next;
    }
    return factor;
}

}  // namespace trelm
