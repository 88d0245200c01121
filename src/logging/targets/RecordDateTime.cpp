/*
 * Builds the fixed-width local date and time from two-digit fields, each written with the
 * character that follows it.
 */
#include "logging/targets/RecordDateTime.h"

#include <ctime>

namespace yarv::targets {
namespace {

wchar_t* putTwoDigits(wchar_t* out, int value, wchar_t after) {
    out[0] = static_cast<wchar_t>(L'0' + value / 10 % 10);
    out[1] = static_cast<wchar_t>(L'0' + value % 10);
    out[2] = after;
    return out + 3;
}

}  // namespace

bool formatRecordDateTime(std::int64_t seconds, wchar_t (&text)[trelm::kTimestampDateTimeChars + 1]) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local;
    // Catches seconds that a narrower time_t would cut off, as well as times localtime_s rejects.
    if (static_cast<std::int64_t>(time) != seconds || localtime_s(&local, &time) != 0) {
        return false;
    }
    wchar_t* out = text;
    out = putTwoDigits(out, local.tm_mon + 1, L'/');
    out = putTwoDigits(out, local.tm_mday, L'/');
    // tm_year counts from 1900, so 2024 is 124 and shows as 24.
    out = putTwoDigits(out, local.tm_year % 100, L' ');
    out = putTwoDigits(out, local.tm_hour, L':');
    out = putTwoDigits(out, local.tm_min, L':');
    // The last field's following character is the terminator: six fields of three fill all 18
    // places.
    putTwoDigits(out, local.tm_sec, L'\0');
    return true;
}

}  // namespace yarv::targets
