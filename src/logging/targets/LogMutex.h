#pragma once

#include "platform/Clock.h"
#include "platform/CriticalSection.h"
#include "platform/NamedMutex.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace yarv::targets {

// What one call may still spend waiting for the log's file: for the mutex,
// and before that for the writer in front of it to hand on. Its time runs
// from the first wait that is needed, so a mutex free at once costs no clock
// reading; start() and remainingMs() are the one place it starts.
class WaitBudget {
public:
    // For all the waits of a call together, or for each wait on its own: the
    // last flush, whose batches may meet busy peers one after another, and
    // which gives up at the first wait that times out, has its bound for each.
    enum class Bound { AllWaits, EachWait };

    // `backoff` false for an attempt that comes after the back-off on
    // purpose (the retry timer, the last flush): it waits its bound even
    // within a back-off.
    explicit WaitBudget(unsigned long boundMs, bool backoff = true, Bound bound = Bound::AllWaits)
        : boundMs_(boundMs), honoursBackoff_(backoff), boundEachWait_(bound == Bound::EachWait) {}

    bool honoursBackoff() const { return honoursBackoff_; }
    bool started() const { return started_; }
    // The time runs from now, unless it runs already.
    void start(const platform::Clock& clock);
    // What is left of the bound; the first question starts the time.
    unsigned long remainingMs(const platform::Clock& clock);
    // A wait has got the mutex: with a bound for each wait, the next one
    // starts afresh.
    void waitEnded();

private:
    unsigned long boundMs_;
    bool honoursBackoff_;
    bool boundEachWait_;
    bool started_ = false;
    std::uint64_t startMs_ = 0;
};

// Ownership of the log's mutex, as tryAcquire gives it.
using platform::MutexOwnership;

// How a writer waits for a kernel object (the mutex, or the hand-off from
// the writer in front of it): the one seam between the waiting rules and the
// system's waits, so that tests can script what a wait gives and how long
// it takes.
class MutexWaiter {
public:
    virtual ~MutexWaiter() = default;
    // WaitForSingleObject's results: WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT or WAIT_FAILED.
    virtual DWORD wait(HANDLE object, unsigned long timeoutMs) const = 0;
};

// The system's own wait for the mutex: within its time, whatever the timer's resolution.
const MutexWaiter& systemMutexWaiter();
// The system's plain wait (WaitForSingleObject), for the hand-off.
const MutexWaiter& plainSystemWaiter();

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
    Wait tryAcquire(WaitBudget& budget, platform::MutexOwnership& ownership);
    // True once after a wait of this process found the mutex abandoned (a
    // process ended while it held it), for the one record that says so.
    bool takeAbandoned() { return abandoned_.exchange(false, std::memory_order_relaxed); }

private:
    void markUnusable();

    const platform::Clock& clock_;
    const MutexWaiter& waiter_;
    std::wstring name_;
    platform::NamedMutex mutex_;
    std::atomic<bool> usable_{false};
    std::atomic<std::uint64_t> unusableSinceMs_{0};
    std::atomic<std::uint64_t> backoffUntilMs_{0};
    std::atomic<bool> abandoned_{false};
    platform::CriticalSection retryLock_;
    std::uint64_t lastRetryMs_ = 0;
};

}  // namespace yarv::targets
