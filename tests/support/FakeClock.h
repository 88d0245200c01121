/*
 * Gives tests three time readings that move independently: UTC milliseconds, local time and a tick
 * count. Sleeping returns at once but moves the tick count forward, so code that waits for a
 * timeout reaches it without real delay, while the other two change only through their setters.
 */
#pragma once

#include "platform/Clock.h"

namespace testing_support {

// A clock that stands still until the test moves it.
class FakeClock final : public platform::Clock {
public:
    FakeClock() {
        local_ = SYSTEMTIME{};
        local_.wYear = 2021;
        local_.wMonth = 1;
        local_.wDay = 21;
        local_.wHour = 15;
        local_.wMinute = 4;
        local_.wSecond = 5;
    }

    std::uint64_t nowMs() const override { return nowMs_; }
    SYSTEMTIME localNow() const override { return local_; }
    std::uint64_t tickMs() const override { return tickMs_; }
    // Does not block: it only counts.
    void sleepMs(unsigned long ms) const override {
        ++sleeps_;
        // From the starting tick of 1000000, sleepMs(50) gives 1000050. The members are mutable
        // because the interface declares sleeping const.
        tickMs_ += ms;
    }
    unsigned sleeps() const { return sleeps_; }

    void setNowMs(std::uint64_t ms) { nowMs_ = ms; }
    void setLocal(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second) {
        // The milliseconds and the day of the week stay zero.
        local_.wYear = year;
        local_.wMonth = month;
        local_.wDay = day;
        local_.wHour = hour;
        local_.wMinute = minute;
        local_.wSecond = second;
    }
    void advanceTick(std::uint64_t ms) { tickMs_ += ms; }

private:
    // 2021-01-21 13:45:07 UTC
    std::uint64_t nowMs_ = 1611236707000ULL;
    SYSTEMTIME local_;
    mutable std::uint64_t tickMs_ = 1000000;
    mutable unsigned sleeps_ = 0;
};

}  // namespace testing_support
