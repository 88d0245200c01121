#pragma once

#include "kernel/World.h"
#include "platform/Clock.h"

namespace sim {

// The world's time as the parts read it: the wall clock (which a scenario
// may set back), the local time of a zone that may change, the monotonic
// tick, and sleeps that block only the simulated thread.
class SimClock final : public platform::Clock {
public:
    explicit SimClock(World& world) : world_(world) {}

    std::uint64_t nowMs() const override { return world_.wallMs(); }
    SYSTEMTIME localNow() const override;
    std::uint64_t tickMs() const override { return world_.tickMs(); }
    void sleepMs(unsigned long ms) const override;

    void setZoneOffsetMinutes(int minutes) { zoneOffsetMinutes_ = minutes; }
    // 100 ns units since 1601, as file times are.
    std::uint64_t fileTimeNow() const;

private:
    World& world_;
    int zoneOffsetMinutes_ = 0;
};

// The calendar form of `ms` since 1970 (UTC, no leap seconds).
SYSTEMTIME calendarOf(std::int64_t ms);

}  // namespace sim
