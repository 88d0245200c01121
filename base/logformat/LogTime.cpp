/*
 * Converts between written times, calendar parts and millisecond counts. Both timestamp parsers
 * read the digits, check the parts against the calendar and only then call timeFromParts;
 * formatting goes the other way through partsFromTime. Day numbers come from a pair of inverse
 * functions that count years from March. Nothing is kept between calls, and a failed parse leaves
 * the caller's time value as it was.
 */
#include "logformat/LogTime.h"

#include "logformat/LogFormat.h"

#include <cstdio>

namespace trelm {
namespace {

constexpr LogTime kMsPerDay = 24 * 60 * kMsPerMinute;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(int year, int month, int day) {
    // January and February count as the end of the previous year, which puts the leap day last,
    // where it shifts no other month.
    year -= month <= 2;
    // Integer division truncates toward zero; the 399 makes it round down for negative years, so
    // yearOfEra stays within 0 to 399.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int yearOfEra = static_cast<int>(year - era * 400);
    // Months run from March as 0, and (153 * m + 2) / 5 is the number of days before month m: 0
    // for March, 31 for April, 61 for May.
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 is the number of days in 400 years, and 719468 the days from 1 March of year 0 to
    // 1970-01-01, so that date gives 0.
    return era * 146097 + dayOfEra - 719468;
}

void civilFromDays(std::int64_t days, int& year, int& month, int& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int dayOfEra = static_cast<int>(days - era * 146097);
    // Taking out the leap days lets a division by 365 give the year. On the last day of an era,
    // 146096, the sum is 146096 - 100 + 4 - 1 = 145999, hence year 399; without the final term it
    // would be 400.
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Inverts the month formula of daysFromCivil: day 306 gives 1532 / 153 = 10, which is January,
    // and the next line makes it day 1.
    const int shifted = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    month = shifted < 10 ? shifted + 3 : shifted - 9;
    // Gives January and February back the year that daysFromCivil takes off.
    year = static_cast<int>(yearOfEra + era * 400) + (month <= 2);
}

template <typename Char>
bool isDigit(Char c) {
    return c >= Char('0') && c <= Char('9');
}

template <typename Char>
bool twoDigits(std::basic_string_view<Char> text, std::size_t at, int& value) {
    // The caller must have made sure that at + 1 lies inside the text; `value` is left alone on
    // failure.
    const Char a = text[at];
    const Char b = text[at + 1];
    if (!isDigit(a) || !isDigit(b)) {
        return false;
    }
    value = static_cast<int>(a - Char('0')) * 10 + static_cast<int>(b - Char('0'));
    return true;
}

int fullYear(int twoDigitYear) { return twoDigitYear >= 70 ? 1900 + twoDigitYear : 2000 + twoDigitYear; }

int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month must already be within 1 to 12, since it indexes the table.
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// A moment the writer's clock can name: no 02/31, no 23:59:60 (the system
// time it takes has no leap seconds). Anything else would be moved silently
// to another day.
bool validParts(int twoDigitYear, int month, int day, int hour, int minute, int second) {
    // The month is tested first because daysInMonth relies on it. The parts come from bare digits
    // and cannot be negative, so the time needs upper bounds only.
    return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(fullYear(twoDigitYear), month) &&
           hour <= 23 && minute <= 59 && second <= 59;
}

// "MM/DD/YY" then optionally " HH:MM", ":SS", ":mmm"; `length` is how many
// characters of that picture the text holds.
bool parseDateTime(std::string_view text, LogTime& time, LogTime& span) {
    static constexpr std::string_view kPicture = "00/00/00 00:00:00:000";
    const std::size_t length = text.size();
    // These lengths are the picture cut after the date, the minute, the second and the
    // millisecond; any other would end inside a field.
    if (length != 8 && length != 14 && length != 17 && length != 21) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        const bool digitWanted = kPicture[i] == '0';
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (digitWanted != digit || (!digitWanted && text[i] != kPicture[i])) {
            return false;
        }
    }
    // Parts the text leaves off stay 0, so a date alone means its midnight.
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    // The results can be ignored: the loop above has already found digits at these places.
    twoDigits(text, 0, month);
    twoDigits(text, 3, day);
    twoDigits(text, 6, year);
    if (length >= 14) {
        twoDigits(text, 9, hour);
        twoDigits(text, 12, minute);
    }
    if (length >= 17) {
        twoDigits(text, 15, second);
    }
    int millisecond = 0;
    if (length == 21) {
        millisecond = (text[18] - '0') * 100 + (text[19] - '0') * 10 + (text[20] - '0');
    }
    if (!validParts(year, month, day, hour, minute, second)) {
        return false;
    }
    time = timeFromParts(fullYear(year), month, day, hour, minute, second, millisecond);
    // "12/22/26 18:05" has 14 characters and so spans 60000 ms.
    span = length == 8 ? kMsPerDay : length == 14 ? kMsPerMinute : length == 17 ? kMsPerSecond : 1;
    return true;
}

}  // namespace

LogTime timeFromParts(int year, int month, int day, int hour, int minute, int second, int millisecond) {
    // One second and 5 ms into 2 January 1970 is 86400000 + 1000 + 5 = 86401005.
    return daysFromCivil(year, month, day) * kMsPerDay + ((hour * 60 + minute) * 60 + second) * kMsPerSecond +
           millisecond;
}

void partsFromTime(LogTime time, int& year, int& month, int& day, int& hour, int& minute, int& second,
                   int& millisecond) {
    // Division truncates toward zero, so a time before 1970 leaves a negative rest and needs a day
    // borrowed: -1 becomes day -1 with 86399999 ms, the last millisecond of 12/31/69.
    std::int64_t days = time / kMsPerDay;
    LogTime rest = time % kMsPerDay;
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    civilFromDays(days, year, month, day);
    millisecond = static_cast<int>(rest % 1000);
    rest /= 1000;
    second = static_cast<int>(rest % 60);
    rest /= 60;
    minute = static_cast<int>(rest % 60);
    hour = static_cast<int>(rest / 60);
}

namespace {

template <typename Char>
bool parseAnyTimestamp(std::basic_string_view<Char> text, LogTime& time) {
    // The exact length comes first because the checks below index up to position 20 without
    // looking at the size.
    if (text.size() != kTimestampChars) {
        return false;
    }
    // The common case, checked without the general parser's loops.
    int month, day, year, hour, minute, second;
    if (text[2] != Char('/') || text[5] != Char('/') || text[8] != Char(' ') || text[11] != Char(':') ||
        text[14] != Char(':') || text[17] != Char(':') || !twoDigits(text, 0, month) || !twoDigits(text, 3, day) ||
        !twoDigits(text, 6, year) || !twoDigits(text, 9, hour) || !twoDigits(text, 12, minute) ||
        !twoDigits(text, 15, second)) {
        return false;
    }
    int tens = 0;
    // Milliseconds are read as two digits and one: "123" gives tens 12, then 12 * 10 + 3.
    if (!twoDigits(text, 18, tens) || !isDigit(text[20]) || !validParts(year, month, day, hour, minute, second)) {
        return false;
    }
    time = timeFromParts(fullYear(year), month, day, hour, minute, second,
                         tens * 10 + static_cast<int>(text[20] - Char('0')));
    return true;
}

}  // namespace

bool parseTimestamp(std::string_view text, LogTime& time) { return parseAnyTimestamp(text, time); }
bool parseTimestamp(std::wstring_view text, LogTime& time) { return parseAnyTimestamp(text, time); }

bool parseTimeArgument(std::string_view text, TimeArgument& argument) {
    if (!text.empty() && text[0] == '-') {
        // The shortest relative form is a sign, one digit and a unit.
        if (text.size() < 3) {
            return false;
        }
        LogTime count = 0;
        for (std::size_t i = 1; i + 1 < text.size(); ++i) {
            // Testing the count before it grows keeps it at or below 10000000009, and that many
            // days in milliseconds still fits 64 bits.
            if (text[i] < '0' || text[i] > '9' || count > 1000000000) {
                return false;
            }
            count = count * 10 + (text[i] - '0');
        }
        LogTime unit = 0;
        switch (text.back()) {
        case 's': unit = kMsPerSecond; break;
        case 'm': unit = kMsPerMinute; break;
        case 'h': unit = 60 * kMsPerMinute; break;
        case 'd': unit = kMsPerDay; break;
        default: return false;
        }
        // "-90m" gives 90 * 60000 = 5400000. The span is not touched for a relative argument.
        argument.relative = true;
        argument.value = count * unit;
        return true;
    }
    // This is set even if the parse then fails; value and span change only on success.
    argument.relative = false;
    return parseDateTime(text, argument.value, argument.span);
}

std::string formatTimestamp(LogTime time) {
    int year, month, day, hour, minute, second, millisecond;
    partsFromTime(time, year, month, day, hour, minute, second, millisecond);
    char text[32];
    // Only the last two digits of the year are written, so a time outside 1970 to 2069 would read
    // back in another century.
    std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d:%02d:%03d", month, day, year % 100, hour, minute,
                  second, millisecond);
    return text;
}

// The first 14 characters end after the minute; the rest is cut off, not rounded.
std::string formatMinute(LogTime time) { return formatTimestamp(time).substr(0, 14); }

}  // namespace trelm
