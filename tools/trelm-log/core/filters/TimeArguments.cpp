/*
 * Turns the text of a time argument into a ReaderTime, and that into a moment on the log's clock.
 * parseReaderTime tries the forms one after another, the day words first and a bare time of day
 * last, while digits and eat move a position through the text. The date forms meet in dateAndTime,
 * which checks the day and hands the rest to timeOfDay. A reader that fails with `why` empty lets
 * the next form try; a filled `why` ends the search. ReaderTime::start then applies the anchor.
 */
#include "filters/TimeArguments.h"

#include "logformat/BackupName.h"

namespace trelm {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads `count` digits at `at` (or, with `upTo`, one to `count`); moves `at` on.
bool digits(std::string_view text, std::size_t& at, std::size_t count, int& value, bool upTo = false) {
    std::size_t n = 0;
    value = 0;
    // Digits beyond `count` stay unread for the caller's next check to refuse; a failed read
    // leaves `at` where it was.
    while (n < count && at + n < text.size() && isDigit(text[at + n])) {
        value = value * 10 + (text[at + n] - '0');
        ++n;
    }
    if (n == 0 || (!upTo && n != count)) {
        return false;
    }
    at += n;
    return true;
}

bool eat(std::string_view text, std::size_t& at, char c) {
    if (at < text.size() && text[at] == c) {
        ++at;
        return true;
    }
    return false;
}

bool leapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool realDate(int year, int month, int day) {
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes `lengths`. 29 February passes as 28 + 1 in a leap
    // year, so 2028 has it and 2026 does not.
    if (year < 1970 || year > 2069 || month < 1 || month > 12 || day < 1) {
        return false;
    }
    return day <= lengths[month - 1] + (month == 2 && leapYear(year) ? 1 : 0);
}

// "HH:MM[:SS[(:|.|,)mmm]]" from `at` to the end, or with `separator` '-'
// the backup names' "hh-mm-ss". Sets the time into the day and its span.
bool timeOfDay(std::string_view text, std::size_t at, char separator, LogTime& value, LogTime& span) {
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    // With ':' the hour may have one digit ("9:30"); the backup form needs both.
    if (!digits(text, at, 2, hour, separator == ':') || !eat(text, at, separator) || !digits(text, at, 2, minute)) {
        return false;
    }
    // The span follows the smallest part given: a minute for "09:30", a second for "09:30:15", one
    // millisecond for "09:30:15.250".
    span = kMsPerMinute;
    if (eat(text, at, separator)) {
        if (!digits(text, at, 2, second)) {
            return false;
        }
        span = kMsPerSecond;
        if (separator == ':' && (eat(text, at, ':') || eat(text, at, '.') || eat(text, at, ','))) {
            if (!digits(text, at, 3, millisecond)) {
                return false;
            }
            span = 1;
        }
    }
    // The text must be used up here, so "09:30x" fails, as do hour 24 and second 60.
    if (at != text.size() || hour > 23 || minute > 59 || second > 59) {
        return false;
    }
    // "09:30:00.250" gives (9 * 60 + 30) * 60 = 34200 seconds, so 34200250.
    value = ((hour * 60 + minute) * 60 + second) * kMsPerSecond + millisecond;
    return true;
}

// A date and its time: `date` from the start, then nothing, or a separator and a time.
bool dateAndTime(std::string_view text, int year, int month, int day, std::size_t at, char timeSeparator,
                 ReaderTime& time, std::string& why) {
    // An impossible day and a time zone fill `why`, which stops parseReaderTime; a badly formed
    // time returns false and leaves `why` as it was.
    if (!realDate(year, month, day)) {
        why = "there is no such day";
        return false;
    }
    const LogTime dayStart = timeFromParts(year, month, day, 0, 0, 0, 0);
    if (at == text.size()) {
        time.value = dayStart;
        time.span = kMsPerDay;
        return true;
    }
    const char between = text[at];
    if (between != ' ' && !(timeSeparator == ':' && between == 'T')) {
        return false;
    }
    LogTime inDay = 0;
    std::string_view rest = text.substr(at + 1);
    if (timeSeparator == ':') {
        // The search starts behind the hour's two characters. The backup form skips it, because
        // '-' is its own separator.
        const std::size_t zone = rest.find_first_of("Z+-", 2);
        if (zone != std::string_view::npos) {
            why = "the log's times carry no time zone: give the local time without one";
            return false;
        }
    }
    if (!timeOfDay(rest, 0, timeSeparator, inDay, time.span)) {
        return false;
    }
    time.value = dayStart + inDay;
    return true;
}

// "2026-12-22", "2026-12-22T09:30:00.250", "2026-12-22 09:30".
bool isoTime(std::string_view text, ReaderTime& time, std::string& why) {
    std::size_t at = 0;
    int year = 0, month = 0, day = 0;
    // "12-22-2026" fails at the first read, with two digits where four are needed, and leaves
    // `why` empty so that backupTime gets its turn.
    if (!digits(text, at, 4, year) || !eat(text, at, '-') || !digits(text, at, 2, month) || !eat(text, at, '-') ||
        !digits(text, at, 2, day)) {
        return false;
    }
    return dateAndTime(text, year, month, day, at, ':', time, why);
}

// "12-22-2026", "12-22-2026 09-30-00", or a whole backup's name.
bool backupTime(std::string_view text, ReaderTime& time, std::string& why) {
    BackupName backup;
    if (parseBackupName(text, backup)) {
        time.value = backup.time;
        time.span = kMsPerSecond;
        return true;
    }
    std::size_t at = 0;
    int year = 0, month = 0, day = 0;
    if (!digits(text, at, 2, month, true) || !eat(text, at, '-') || !digits(text, at, 2, day, true) ||
        !eat(text, at, '-') || !digits(text, at, 4, year)) {
        return false;
    }
    return dateAndTime(text, year, month, day, at, '-', time, why);
}

// "-10m", "-1h30m", "10m ago", "2 hours ago".
bool relativeTime(std::string_view text, ReaderTime& time) {
    constexpr std::string_view kAgo = " ago";
    bool ago = false;
    // A leading '-' marks the compact form, where a space is refused; with " ago" spaces may stand
    // around the counts and units.
    if (!text.empty() && text[0] == '-') {
        text.remove_prefix(1);
    } else if (text.size() > kAgo.size() && text.substr(text.size() - kAgo.size()) == kAgo) {
        text.remove_suffix(kAgo.size());
        ago = true;
    } else {
        return false;
    }
    static const struct {
        std::string_view name;
        LogTime unit;
    } units[] = {
        {"weeks", 7 * kMsPerDay}, {"week", 7 * kMsPerDay}, {"w", 7 * kMsPerDay},
        {"days", kMsPerDay}, {"day", kMsPerDay}, {"d", kMsPerDay},
        {"hours", kMsPerHour}, {"hour", kMsPerHour}, {"h", kMsPerHour},
        {"minutes", kMsPerMinute}, {"minute", kMsPerMinute}, {"min", kMsPerMinute}, {"m", kMsPerMinute},
        {"seconds", kMsPerSecond}, {"second", kMsPerSecond}, {"s", kMsPerSecond},
    };
    LogTime total = 0;
    std::size_t at = 0;
    bool any = false;
    while (at < text.size()) {
        if (ago && text[at] == ' ') {
            ++at;
            continue;
        }
        LogTime count = 0;
        std::size_t start = at;
        // A tenth digit would stand where the unit must begin and fail the match, which keeps the
        // count at 999999999 or less.
        while (at < text.size() && isDigit(text[at]) && at - start < 9) {
            count = count * 10 + (text[at] - '0');
            ++at;
        }
        if (at == start) {
            return false;
        }
        if (ago) {
            while (at < text.size() && text[at] == ' ') ++at;
        }
        bool matched = false;
        for (const auto& unit : units) {
            // A unit matches when no lower-case letter follows it, so "m" does not take the start
            // of "min", while the '3' in "1h30m" ends the "h".
            if (text.substr(at, unit.name.size()) == unit.name &&
                (at + unit.name.size() == text.size() || !(text[at + unit.name.size()] >= 'a' && text[at + unit.name.size()] <= 'z'))) {
                // "-1h30m" adds 3600000 and 1800000, 5400000 in all; the sum is positive and
                // start() subtracts it.
                total += count * unit.unit;
                at += unit.name.size();
                matched = true;
                break;
            }
        }
        if (!matched) {
            return false;
        }
        any = true;
    }
    // A lone "-" names no span, nor do spaces alone before " ago".
    if (!any) {
        return false;
    }
    time.kind = ReaderTime::Kind::kRelative;
    time.value = total;
    time.span = 1;
    return true;
}

}  // namespace

LogTime ReaderTime::start(LogTime anchor) const {
    // The second remainder keeps the time into the day positive for an anchor before 1970: -1
    // gives kMsPerDay - 1, and so the day that starts at -kMsPerDay.
    const LogTime anchorDay = anchor - ((anchor % kMsPerDay) + kMsPerDay) % kMsPerDay;
    switch (kind) {
    case Kind::kMoment: return value;
    case Kind::kRelative: return anchor - value;
    case Kind::kTimeOfDay: return anchorDay + value;
    case Kind::kDay: return anchorDay + days * kMsPerDay;
    case Kind::kNow: return anchor;
    case Kind::kUnix: return value;  // made local by the reader, which knows the zone
    }
    return value;
}

bool parseReaderTime(std::string_view text, ReaderTime& time, std::string& why) {
    why.clear();
    // The reset matters to forms that set only some members: the log's own form relies on kMoment,
    // and "now" on a span of 1.
    time = ReaderTime();
    if (text == "today" || text == "yesterday" || text == "tomorrow") {
        time.kind = ReaderTime::Kind::kDay;
        time.days = text == "today" ? 0 : text == "yesterday" ? -1 : 1;
        time.span = kMsPerDay;
        return true;
    }
    if (text.size() > 1 && text[0] == '@') {
        LogTime seconds = 0;
        std::size_t at = 1;
        // `at` counts the '@' too, so eleven digits are read at most; a longer number or another
        // character leaves `at` short of the end and is refused.
        while (at < text.size() && isDigit(text[at]) && at < 12) {
            seconds = seconds * 10 + (text[at++] - '0');
        }
        if (at != text.size()) {
            return false;
        }
        time.kind = ReaderTime::Kind::kUnix;
        time.value = seconds * kMsPerSecond;
        time.span = kMsPerSecond;
        return true;
    }
    if (text == "now") {
        time.kind = ReaderTime::Kind::kNow;
        return true;
    }
    if (relativeTime(text, time)) {
        return true;
    }
    // The log's "MM/DD/YY", also with the year written whole ("12/22/2026").
    std::string shortYear;
    if (text.size() >= 10 && text[2] == '/' && text[5] == '/' && isDigit(text[6]) && isDigit(text[7]) &&
        isDigit(text[8]) && isDigit(text[9]) && (text.size() == 10 || text[10] == ' ')) {
        const int century = (text[6] - '0') * 10 + (text[7] - '0');
        const int year = century * 100 + (text[8] - '0') * 10 + (text[9] - '0');
        // These hundred years hold each pair of last digits once, so dropping the century below
        // loses nothing.
        if (year < 1970 || year > 2069) {
            why = "the log's dates run from 1970 to 2069";
            return false;
        }
        // "12/22/2026 09:30" becomes "12/22/26 09:30". `text` then points into shortYear, which
        // must therefore outlive this block.
        shortYear = std::string(text.substr(0, 6)) + std::string(text.substr(8));
        text = shortYear;
    }
    TimeArgument logForm;
    if (text.size() > 2 && text[2] == '/' && parseTimeArgument(text, logForm) && !logForm.relative) {
        time.value = logForm.value;
        time.span = logForm.span;
        return true;
    }
    // backupTime runs only while `why` is empty, so the reason isoTime found is the one reported.
    if (isoTime(text, time, why) || (why.empty() && backupTime(text, time, why))) {
        time.kind = ReaderTime::Kind::kMoment;
        return true;
    }
    if (!why.empty()) {
        return false;
    }
    LogTime inDay = 0, span = 1;
    if (timeOfDay(text, 0, ':', inDay, span)) {
        time.kind = ReaderTime::Kind::kTimeOfDay;
        time.value = inDay;
        time.span = span;
        return true;
    }
    return false;
}

bool parseOffset(std::string_view text, LogTime& offset) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    ReaderTime span;
    // The '-' put in front selects relativeTime's compact form, so "2h ago" and a second sign are
    // refused. "-30m" is read as 1800000 and negated below; on failure `offset` keeps its value.
    if (text.empty() || !relativeTime(std::string("-") + std::string(text), span) ||
        span.kind != ReaderTime::Kind::kRelative) {
        return false;
    }
    offset = negative ? -span.value : span.value;
    return true;
}

}  // namespace trelm
