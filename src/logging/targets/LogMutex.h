#pragma once

#include "platform/Platform.h"
#include "platform/CriticalSection.h"
#include "logging/targets/ObjectWaiter.h"
#include "logging/targets/WaitBudget.h"
#include "platform/NamedMutex.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace yarv::targets {

// Ownership of the log's mutex, as tryAcquire gives it.
using platform::MutexOwnership;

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

    explicit LogMutex(const platform::Platform& platform, const ObjectWaiter& waiter = systemMutexWaiter());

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
    const ObjectWaiter& waiter_;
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
