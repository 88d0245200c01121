#pragma once

#include <windows.h>

#include <cstdint>

namespace platform {

// The one way the system reads time. Tests hand the log target a clock of
// their own to stamp records, name backups and pass time-outs at will.
class Clock {
public:
    virtual ~Clock() = default;

    // Milliseconds since 1970-01-01 00:00 UTC.
    virtual std::uint64_t nowMs() const = 0;
    // The local calendar time, as GetLocalTime gives it.
    virtual SYSTEMTIME localNow() const = 0;
    // A monotonic millisecond count for measuring intervals.
    virtual std::uint64_t tickMs() const = 0;
    // Blocks the calling thread.
    virtual void sleepMs(unsigned long ms) const = 0;
};

// The real clock of the machine.
Clock& systemClock();

}  // namespace platform
