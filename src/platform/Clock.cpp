#include "platform/Clock.h"

namespace platform {
namespace {

// 100-nanosecond intervals between 1601-01-01 and 1970-01-01.
constexpr std::uint64_t kFileTimeUnixEpoch = 116444736000000000ULL;
constexpr std::uint64_t kFileTimeUnitsPerMs = 10000ULL;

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

    std::uint64_t tickMs() const override { return ::GetTickCount64(); }

    void sleepMs(unsigned long ms) const override { ::Sleep(ms); }
};

// At namespace scope, built before any call can reach it: a function-local
// static would need the compiler's guard, whose lock outlives the module.
SystemClock theSystemClock;

}  // namespace

Clock& systemClock() { return theSystemClock; }

}  // namespace platform
