/*
 * Gives the world's milliseconds as a calendar time or a file time, and passes sleeps on to the
 * world. Each answer is worked out from the world at the moment of the call; the clock itself
 * keeps only the zone offset.
 */
#include "kernel/SimClock.h"

namespace sim {

namespace {

constexpr std::uint64_t kFileTimeUnitsPerMs = 10000;
// 1601-01-01 to 1970-01-01.
constexpr std::uint64_t kFileTimeAt1970 = 116444736000000000ULL;

}  // namespace

SYSTEMTIME calendarOf(std::int64_t ms) {
    const std::int64_t dayMs = 86400000;
    std::int64_t days = ms / dayMs;
    std::int64_t inDay = ms % dayMs;
    // Division rounds towards zero, so a time before 1970 is moved to the day before: -1 ms
    // becomes day -1 at 86399999.
    if (inDay < 0) {
        inDay += dayMs;
        --days;
    }
    // Howard Hinnant's civil_from_days.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    // Years here begin on 1 March, which puts the leap day last. Day 306 of such a year is 1
    // January, so January and February belong to the next calendar year.
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    // The remainder can be as low as -6, and adding 11 keeps it positive: day -1 gives 3, a
    // Wednesday.
    time.wDayOfWeek = static_cast<WORD>((days % 7 + 11) % 7);  // 1970-01-01 was a Thursday
    time.wHour = static_cast<WORD>(inDay / 3600000);
    time.wMinute = static_cast<WORD>(inDay / 60000 % 60);
    time.wSecond = static_cast<WORD>(inDay / 1000 % 60);
    time.wMilliseconds = static_cast<WORD>(inDay % 1000);
    return time;
}

SYSTEMTIME SimClock::localNow() const {
    return calendarOf(static_cast<std::int64_t>(world_.wallMs()) + std::int64_t{zoneOffsetMinutes_} * 60000);
}

void SimClock::sleepMs(unsigned long ms) const {
    if (world_.currentThread() >= 0) {
        world_.sleepMs(ms);
    }
}

std::uint64_t SimClock::fileTimeNow() const { return kFileTimeAt1970 + world_.wallMs() * kFileTimeUnitsPerMs; }

}  // namespace sim
