#pragma once

#include "logformat/LogFormat.h"
#include "logformat/LogTime.h"

#include <cstring>
#include <string_view>

namespace trelm {

// Reads the timestamps that begin lines, as parseTimestamp does, for lines
// that come in the order they were written: a line of the same second as the
// one before (the most of a log) is read from its milliseconds alone.
class TimestampCache {
public:
    // The time `line` begins with; false when it does not begin with one.
    bool parse(std::string_view line, LogTime& time) {
        if (line.size() < kTimestampChars) {
            return false;
        }
        const char* text = line.data();
        if (hasSecond_ && std::memcmp(text, second_, kSecondChars) == 0 && text[kSecondChars] == ':' &&
            isDigit(text[kSecondChars + 1]) && isDigit(text[kSecondChars + 2]) && isDigit(text[kSecondChars + 3])) {
            time = secondTime_ + (text[kSecondChars + 1] - '0') * 100 + (text[kSecondChars + 2] - '0') * 10 +
                   (text[kSecondChars + 3] - '0');
            return true;
        }
        if (!parseTimestamp(line.substr(0, kTimestampChars), time)) {
            return false;
        }
        std::memcpy(second_, text, kSecondChars);
        secondTime_ = time - (text[kSecondChars + 1] - '0') * 100 - (text[kSecondChars + 2] - '0') * 10 -
                      (text[kSecondChars + 3] - '0');
        hasSecond_ = true;
        return true;
    }

private:
    // "MM/DD/YY HH:MM:SS", then ":mmm".
    static constexpr std::size_t kSecondChars = kTimestampDateTimeChars;
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    char second_[kSecondChars] = {};
    LogTime secondTime_ = 0;
    bool hasSecond_ = false;
};

}  // namespace trelm
