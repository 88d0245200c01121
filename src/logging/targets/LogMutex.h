#pragma once

#include "logging/targets/NamedMutex.h"
#include "platform/Clock.h"
#include "platform/CriticalSection.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace yarv::targets {

// What one call may still spend waiting for the log's mutex. Its time runs
// from the first wait that is needed: a mutex free at once costs no clock reading.
struct WaitBudget {
    explicit WaitBudget(unsigned long bound, bool backoff = true) : boundMs(bound), honoursBackoff(backoff) {}

    unsigned long boundMs;
    // False for an attempt that comes after the back-off on purpose (the retry
    // timer, the last flush): it waits its bound even within a back-off.
    bool honoursBackoff;
    // The bound holds for each wait rather than for all of them together: for
    // the last flush, whose batches may meet busy peers one after another,
    // and which gives up at the first wait that times out.
    bool boundEachWait = false;
    bool started = false;
    std::uint64_t startMs = 0;
};

// How a writer waits for the mutex: the one seam between the waiting rules
// below and the system's waits, so that tests can script what a wait gives.
class MutexWaiter {
public:
    virtual ~MutexWaiter() = default;
    // WaitForSingleObject's results: WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT or WAIT_FAILED.
    virtual DWORD wait(HANDLE mutex, unsigned long timeoutMs) const = 0;
};

// The system's own wait.
const MutexWaiter& systemMutexWaiter();

// The named mutex that every writer of the log, in any process, takes around
// each access to the file; whether it can be used; and how long a writer
// waits for it. Time comes from the clock, so that tests can pass it at will.
class LogMutex {
public:
    enum class Wait {
        Acquired,  // the caller owns it (also when a previous owner abandoned it)
        Busy,      // not within the budget: records stay queued
        Unusable,  // no mutex or a failed wait: records are dropped until it is tried again
    };

    explicit LogMutex(const platform::Clock& clock, const MutexWaiter& waiter = systemMutexWaiter());

    // Creates the mutex of that name, or opens it. The name is kept for later retries.
    bool open(const wchar_t* name);
    void close();
    // The name it was opened with.
    const std::wstring& name() const { return name_; }

    // True when records may be queued. A mutex that could not be used is
    // tried again once kMutexRetryMs has passed; the one call that finds it
    // usable again learns how long it was not (in `recoveredAfterMs`).
    bool ready(std::uint64_t& recoveredAfterMs);

    // One attempt to own the mutex within what is left of `budget`. A wait
    // that times out starts a back-off of kWaitBackoffMs, within which
    // callers that honour it only take a mutex that is free at once.
    Wait tryAcquire(WaitBudget& budget, MutexOwnership& ownership);

private:
    void markUnusable();
    unsigned long remainingMs(WaitBudget& budget) const;

    const platform::Clock& clock_;
    const MutexWaiter& waiter_;
    std::wstring name_;
    NamedMutex mutex_;
    std::atomic<bool> usable_{false};
    std::atomic<std::uint64_t> unusableSinceMs_{0};
    std::atomic<std::uint64_t> backoffUntilMs_{0};
    platform::CriticalSection retryLock_;
    std::uint64_t lastRetryMs_ = 0;
};

}  // namespace yarv::targets
