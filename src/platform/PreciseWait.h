#pragma once

#include <windows.h>

#include <cstdint>

namespace platform {

// The system's waits, as the precise waits below use them. On Windows the
// default timer tick is 15.6 ms, and a wait or a Sleep of a few milliseconds
// may last a whole tick; tests put such a tick in here.
class WaitPrimitives {
public:
    virtual ~WaitPrimitives() = default;
    // WaitForSingleObject.
    virtual DWORD wait(HANDLE object, DWORD timeoutMs) const = 0;
    // Waits for `object` or `timeoutMs` on a high-resolution waitable
    // timer, whichever comes first, with WaitForSingleObject's results;
    // false when the system has no such timer.
    virtual bool waitHighResolution(HANDLE object, DWORD timeoutMs, DWORD& result) const = 0;
    // The performance counter, in microseconds.
    virtual std::uint64_t nowUs() const = 0;
    // Gives the processor to another thread that is ready, if any.
    virtual void yield() const = 0;
};

const WaitPrimitives& systemWaitPrimitives();

// Waits for `object` for at most `timeoutMs`, and never much longer,
// whatever the timer's resolution: on a high-resolution timer where there is
// one, else by looking again and again, timed by the performance counter.
// The process's timer resolution is never changed: it belongs to the host.
DWORD waitWithin(HANDLE object, DWORD timeoutMs, const WaitPrimitives& primitives);

// Sleeps `ms` milliseconds, as precisely as waitWithin waits.
void sleepWithin(DWORD ms, const WaitPrimitives& primitives);

}  // namespace platform
