/*
 * Guards the log file with a named mutex shared between processes and tracks whether that mutex
 * can be used. Opening it sets the usable state; a failed open or wait clears it, and from then on
 * acquiring fails at once until a periodic retry succeeds in reopening the mutex by its stored
 * name. Timed-out waits leave it usable but start a back-off shared by the threads of this
 * process.
 */
#include "logging/targets/LogMutex.h"

#include "logging/targets/LogTargetConstants.h"

namespace yarv::targets {
namespace {

// An abandoned mutex still passes to the waiter, so it has to be released like any other.
bool owns(DWORD result) { return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED; }

}  // namespace

LogMutex::LogMutex(const platform::Platform& platform, const ObjectWaiter& waiter)
    : clock_(*platform.clock), waiter_(waiter), mutex_(*platform.objects) {}

bool LogMutex::open(const wchar_t* name) {
    name_ = name;
    if (mutex_.createOrOpen(name)) {
        usable_ = true;
        return true;
    }
    markUnusable();
    return false;
}

void LogMutex::close() { mutex_.close(); }

void LogMutex::markUnusable() {
    // Repeated failures keep the first failure's time, so the outage is measured from its start:
    // unusable at tick 5000 and reopened at 9000 reports 4000.
    if (usable_.exchange(false) || unusableSinceMs_.load() == 0) {
        const std::uint64_t now = clock_.tickMs();
        unusableSinceMs_ = now;
        // Also on the last flush's path at process exit.
        platform::LockUnlessOrphaned lock(retryLock_);
        if (lock.held()) {
            lastRetryMs_ = now;
        }
    }
}

bool LogMutex::ready(std::uint64_t& recoveredAfterMs) {
    recoveredAfterMs = 0;
    if (usable_.load(std::memory_order_relaxed)) {
        return true;
    }
    const std::uint64_t now = clock_.tickMs();
    platform::CriticalSectionLock lock(retryLock_);
    // Checked again under the lock: of several threads arriving together, one retries and reports
    // the recovery. An empty name means there is nothing to reopen.
    if (usable_ || name_.empty() || now - lastRetryMs_ < kMutexRetryMs) {
        return usable_;
    }
    lastRetryMs_ = now;
    // A handle that is already there stays: another thread may be waiting on it.
    if (!mutex_.createOrOpen(name_.c_str())) {
        return false;
    }
    recoveredAfterMs = now - unusableSinceMs_.load();
    // Never zero, so that the caller can tell a recovery from none.
    if (recoveredAfterMs == 0) {
        recoveredAfterMs = 1;
    }
    usable_ = true;
    return true;
}

LogMutex::Wait LogMutex::tryAcquire(WaitBudget& budget, platform::MutexOwnership& ownership) {
    const HANDLE handle = mutex_.handle();
    if (!usable_.load(std::memory_order_relaxed) || handle == nullptr) {
        markUnusable();
        return Wait::Unusable;
    }
    DWORD result = WAIT_TIMEOUT;
    bool triedAtOnce = false;
    // A fresh budget first polls without blocking, so a free mutex is taken even during a
    // back-off.
    if (!budget.started()) {
        result = waiter_.wait(handle, 0);
        triedAtOnce = true;
    }
    if (!owns(result) && result == WAIT_TIMEOUT) {
        unsigned long timeout = budget.remainingMs(clock_);
        const std::uint64_t until = backoffUntilMs_.load(std::memory_order_relaxed);
        if (budget.honoursBackoff() && until != 0 && clock_.tickMs() < until) {
            timeout = 0;
        }
        // With no time left, a poll is made only if none was made above.
        if (timeout != 0 || !triedAtOnce) {
            result = waiter_.wait(handle, timeout);
        }
        if (result == WAIT_TIMEOUT && timeout != 0) {
            // A peer that hangs holding the mutex costs a host one full wait
            // a second, not one a record.
            backoffUntilMs_.store(clock_.tickMs() + kWaitBackoffMs, std::memory_order_relaxed);
        }
    }
    if (owns(result)) {
        if (result == WAIT_ABANDONED) {
            abandoned_.store(true, std::memory_order_relaxed);
        }
        ownership = platform::MutexOwnership(handle, mutex_.objects());
        budget.waitEnded();
        return Wait::Acquired;
    }
    if (result == WAIT_TIMEOUT) {
        return Wait::Busy;
    }
    // Any other result is a failed wait, not contention, so retries go through ready().
    markUnusable();
    return Wait::Unusable;
}

}  // namespace yarv::targets
