#pragma once

#include "logformat/LogTime.h"

#include <string>
#include <string_view>

namespace trelm {

constexpr LogTime kMsPerHour = 60 * kMsPerMinute;
constexpr LogTime kMsPerDay = 24 * kMsPerHour;

// A --since or --until as written. Relative times, times of day and the
// day words count from an anchor: now (as journalctl does), or with
// --from-newest the newest record of the inputs.
struct ReaderTime {
    enum class Kind {
        kMoment,     // a date and time: the log's own form, ISO 8601, a backup name's
        kRelative,   // "-10m", "2h ago": `value` back from the anchor
        kTimeOfDay,  // "09:30": `value` into the anchor's day
        kDay,        // "today", "yesterday": `days` from the anchor's day
        kNow,
        kUnix,       // "@1766400000": seconds since 1970 in UTC, `value` in milliseconds
    };
    Kind kind = Kind::kMoment;
    LogTime value = 0;
    int days = 0;
    // How much time the text names, so that "--until 09:30" takes in that minute.
    LogTime span = 1;

    bool needsAnchor() const { return kind != Kind::kMoment && kind != Kind::kUnix; }
    // The first moment named.
    LogTime start(LogTime anchor) const;
};

// False for text that is none of the forms; `why` then says what is wrong
// when it is close to one of them (an ISO time with a zone, an impossible date).
bool parseReaderTime(std::string_view text, ReaderTime& time, std::string& why);

// "+2h", "-30m", "+1h30m", "90s": a span of time, signed; false for anything else.
bool parseOffset(std::string_view text, LogTime& offset);

// The forms, as messages name them.
constexpr char kTimeForms[] =
    "MM/DD/YY HH:MM:SS, 2026-12-22T09:30:00, 12-22-2026 09-30-00 (as in a backup's name), 09:30, "
    "today, yesterday, tomorrow, now, @SECONDS (Unix time), or -10m, -2h, -30s, -1d, -1w, \"2 weeks ago\"";

}  // namespace trelm
