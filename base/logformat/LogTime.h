#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trelm {

// A moment in the log's own local time, as milliseconds counted from
// 01/01/70 00:00:00:000 of that same clock. Records carry no time zone, so
// times are compared as written; two-digit years 70 to 99 are 1970 to 1999,
// 00 to 69 are 2000 to 2069.
using LogTime = std::int64_t;

constexpr LogTime kMsPerSecond = 1000;
constexpr LogTime kMsPerMinute = 60 * kMsPerSecond;

// A record's timestamp, exactly "MM/DD/YY HH:MM:SS:mmm".
bool parseTimestamp(std::string_view text, LogTime& time);
bool parseTimestamp(std::wstring_view text, LogTime& time);

// A --since or --until argument: "MM/DD/YY HH:MM:SS" (":mmm" and the seconds
// or the whole time may be left off), or "-<n><s|m|h|d>" before the newest record.
struct TimeArgument {
    bool relative = false;
    LogTime value = 0;  // the moment, or for a relative one the distance back
    // How much time the text names: a day for a date alone, a minute, a second
    // or a millisecond, so that "--until 12/22/26 18:05" takes in that whole minute.
    LogTime span = 1;
};
bool parseTimeArgument(std::string_view text, TimeArgument& argument);

// "MM/DD/YY HH:MM:SS:mmm" and "MM/DD/YY HH:MM".
std::string formatTimestamp(LogTime time);
std::string formatMinute(LogTime time);

// From a calendar date and back, for years 1970 to 2069.
LogTime timeFromParts(int year, int month, int day, int hour, int minute, int second, int millisecond);
void partsFromTime(LogTime time, int& year, int& month, int& day, int& hour, int& minute, int& second,
                   int& millisecond);

}  // namespace trelm
