#pragma once

#include <cstdint>

namespace yarv {

// Severity levels: a higher number is more severe. A target writes a record
// whose level is at least its threshold.
enum LogLevel : std::int32_t {
    LevelTrace = 10,
    LevelDebug = 20,
    LevelInfo = 30,
    LevelWarn = 40,
    LevelError = 50,
    LevelFatal = 60,
    LevelNone = 70,
};

// The threshold every target starts from and returns to without a marker file.
constexpr std::int32_t kDefaultThreshold = LevelInfo;

}  // namespace yarv
