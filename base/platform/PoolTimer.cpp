#include "platform/PoolTimer.h"

#include "platform/ProcessExit.h"

namespace platform {
namespace {

// 100-nanosecond units, negative for "from now".
FILETIME dueIn(unsigned long delayMs) {
    ULARGE_INTEGER due;
    due.QuadPart = static_cast<ULONGLONG>(-static_cast<LONGLONG>(delayMs) * 10000);
    FILETIME time;
    time.dwLowDateTime = due.LowPart;
    time.dwHighDateTime = due.HighPart;
    return time;
}

HMODULE moduleOfThisCode() {
    HMODULE module = nullptr;
    ::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                         reinterpret_cast<LPCWSTR>(&moduleOfThisCode), &module);
    return module;
}

}  // namespace

PoolTimer::PoolTimer(Callback callback, void* context) : callback_(callback), context_(context), stopping_(true) {
    ::InitializeThreadpoolEnvironment(&environment_);
#ifndef HALVEX_POOL_TIMER_HOLDS_NO_MODULE
    // The test build without it unloads with a run due, as Windows may do
    // (Wine keeps the module loaded for the timer's whole life).
    const HMODULE module = moduleOfThisCode();
    if (module != nullptr) {
        ::SetThreadpoolCallbackLibrary(&environment_, module);
    }
#endif
}

PoolTimer::~PoolTimer() {
    stop();
    ::DestroyThreadpoolEnvironment(&environment_);
}

bool PoolTimer::schedule(unsigned long delayMs) {
    CriticalSectionLock lock(lock_);
    if (stopping_) {
        return false;
    }
    if (due_) {
        return true;
    }
    if (timer_ == nullptr) {
        timer_ = ::CreateThreadpoolTimer(&PoolTimer::run, this, &environment_);
        if (timer_ == nullptr) {
            return false;
        }
    }
    FILETIME due = dueIn(delayMs);
    due_ = true;
    ::SetThreadpoolTimer(timer_, &due, 0, 0);
    return true;
}

void PoolTimer::stop() {
    PTP_TIMER timer;
    {
        // At process exit a thread ended inside the lock (a host's call
        // scheduling a retry, a pool thread's run) leaves it owned: then
        // there is nothing to cancel or wait for anyway.
        LockUnlessOrphaned lock(lock_);
        if (!lock.held()) {
            return;
        }
        timer = timer_;
        // A callback under way cannot schedule itself again meanwhile.
        stopping_ = true;
    }
    if (timer != nullptr && !processIsExiting()) {
        ::SetThreadpoolTimer(timer, nullptr, 0, 0);
        ::WaitForThreadpoolTimerCallbacks(timer, TRUE);
        ::CloseThreadpoolTimer(timer);
    }
    CriticalSectionLock lock(lock_);  // ours a moment ago: nothing at exit can own it now
    timer_ = nullptr;
    due_ = false;
}

void PoolTimer::start() {
    CriticalSectionLock lock(lock_);
    stopping_ = false;
}

void CALLBACK PoolTimer::run(PTP_CALLBACK_INSTANCE, void* self, PTP_TIMER) {
    auto* timer = static_cast<PoolTimer*>(self);
    {
        CriticalSectionLock lock(timer->lock_);
        timer->due_ = false;
    }
    timer->callback_(timer->context_);
    // A timer object keeps its module loaded for as long as it exists: one
    // that is not due again goes, so that the module can be unloaded. It is
    // freed once this callback has returned.
    PTP_TIMER done = nullptr;
    {
        CriticalSectionLock lock(timer->lock_);
        if (!timer->due_ && !timer->stopping_) {
            done = timer->timer_;
            timer->timer_ = nullptr;
        }
    }
    if (done != nullptr) {
        ::CloseThreadpoolTimer(done);
    }
}

namespace {

class PoolTimers final : public TimerMaker {
public:
    std::unique_ptr<OneShotTimer> make(OneShotTimer::Callback callback, void* context) override {
        return std::make_unique<PoolTimer>(callback, context);
    }
};

// At namespace scope: a function-local static would leave its guard's lock behind at unload.
PoolTimers thePoolTimers;

}  // namespace

TimerMaker& poolTimers() { return thePoolTimers; }

}  // namespace platform
