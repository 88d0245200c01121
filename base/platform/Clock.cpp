#include "platform/Clock.h"

#include "platform/PreciseWait.h"

namespace platform {
namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;
constexpr std::uint64_t kFileTimeUnitsPerMs = 10000ULL;
// Windows's default timer tick, rounded up.
constexpr unsigned long kDefaultTickMs = 16;

class SystemClock final : public Clock {
public:
    std::uint64_t nowMs() const override {
        FILETIME ft;
        ::GetSystemTimeAsFileTime(&ft);
        const std::uint64_t units = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
        return units < kFileTimeUnixEpoch ? 0 : (units - kFileTimeUnixEpoch) / kFileTimeUnitsPerMs;
    }

    SYSTEMTIME localNow() const override {
        SYSTEMTIME st;
        ::GetLocalTime(&st);
        return st;
    }

    // The performance counter, not the tick count: that moves in steps of
    // 16 ms on Windows, too coarse for a 5 ms wait budget.
    std::uint64_t tickMs() const override {
        LARGE_INTEGER counter;
        LARGE_INTEGER frequency;
        if (!::QueryPerformanceCounter(&counter) || !::QueryPerformanceFrequency(&frequency) ||
            frequency.QuadPart <= 0) {
            return ::GetTickCount64();
        }
        const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
        const auto perSecond = static_cast<std::uint64_t>(frequency.QuadPart);
        return ticks / perSecond * 1000 + ticks % perSecond * 1000 / perSecond;
    }

    // Sleep(1) may last a whole 15.6 ms tick on Windows: sleeps shorter than
    // a tick, which a bound counts on, are timed precisely.
    void sleepMs(unsigned long ms) const override {
        if (ms < kDefaultTickMs) {
            sleepWithin(ms, systemWaitPrimitives());
        } else {
            ::Sleep(ms);
        }
    }
};

// At namespace scope, built before any call can reach it: a function-local
// static would need the compiler's guard, whose lock outlives the module.
SystemClock theSystemClock;

}  // namespace

Clock& systemClock() { return theSystemClock; }

}  // namespace platform
