#include "platform/PreciseWait.h"

#include "platform/UniqueHandle.h"

namespace platform {
namespace {

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// A wait on the high-resolution timer is given this much beyond its time
// before it is given up, should the timer never fire.
constexpr DWORD kTimerSlackMs = 50;

class SystemWaitPrimitives final : public WaitPrimitives {
public:
    DWORD wait(HANDLE object, DWORD timeoutMs) const override { return ::WaitForSingleObject(object, timeoutMs); }

    bool waitHighResolution(HANDLE object, DWORD timeoutMs, DWORD& result) const override {
        // One timer a wait: waits of several threads never share one. Only
        // waits that must be timed at all come here.
        UniqueHandle timer(::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                                    TIMER_MODIFY_STATE | SYNCHRONIZE));
        LARGE_INTEGER due;
        due.QuadPart = -static_cast<LONGLONG>(timeoutMs) * 10000;
        if (!timer.valid() || !::SetWaitableTimer(timer.get(), &due, 0, nullptr, nullptr, FALSE)) {
            return false;
        }
        const HANDLE both[] = {object, timer.get()};
        const DWORD which = ::WaitForMultipleObjects(2, both, FALSE, timeoutMs + kTimerSlackMs);
        if (which == WAIT_OBJECT_0 || which == WAIT_ABANDONED_0) {
            result = which == WAIT_OBJECT_0 ? WAIT_OBJECT_0 : WAIT_ABANDONED;
        } else if (which == WAIT_OBJECT_0 + 1 || which == WAIT_TIMEOUT) {
            result = WAIT_TIMEOUT;
        } else {
            result = WAIT_FAILED;
        }
        return true;
    }

    std::uint64_t nowUs() const override {
        LARGE_INTEGER counter;
        LARGE_INTEGER frequency;
        ::QueryPerformanceCounter(&counter);
        ::QueryPerformanceFrequency(&frequency);
        const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
        const auto perSecond = static_cast<std::uint64_t>(frequency.QuadPart);
        return ticks / perSecond * 1000000 + ticks % perSecond * 1000000 / perSecond;
    }

    void yield() const override { ::Sleep(0); }
};

const SystemWaitPrimitives kSystemPrimitives;

bool owns(DWORD result) { return result == WAIT_OBJECT_0 || result == WAIT_ABANDONED; }

}  // namespace

const WaitPrimitives& systemWaitPrimitives() { return kSystemPrimitives; }

DWORD waitWithin(HANDLE object, DWORD timeoutMs, const WaitPrimitives& primitives) {
    if (timeoutMs == 0 || timeoutMs == INFINITE) {
        return primitives.wait(object, timeoutMs);
    }
    DWORD result = WAIT_TIMEOUT;
    if (primitives.waitHighResolution(object, timeoutMs, result)) {
        return result;
    }
    // No such timer: look again and again until the time is up. Only a wait
    // that times out spends it all, and a busy file is waited for fully
    // only once a second.
    const std::uint64_t end = primitives.nowUs() + static_cast<std::uint64_t>(timeoutMs) * 1000;
    for (;;) {
        result = primitives.wait(object, 0);
        if (owns(result) || result == WAIT_FAILED || primitives.nowUs() >= end) {
            return result;
        }
        primitives.yield();
    }
}

void sleepWithin(DWORD ms, const WaitPrimitives& primitives) {
    if (ms == 0) {
        return;
    }
    // An event that nobody sets is waited for its full time.
    UniqueHandle never(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!never.valid()) {
        primitives.wait(::GetCurrentProcess(), ms);  // the process does not end while it sleeps
        return;
    }
    waitWithin(never.get(), ms, primitives);
}

}  // namespace platform
