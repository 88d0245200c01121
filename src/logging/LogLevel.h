#pragma once

#include "logformat/LogLevels.h"

#include <cstdint>

namespace yarv {

// Severity levels: a higher number is more severe. A target writes a record
// whose level is at least its threshold. The numbers are the log's own.
enum LogLevel : std::int32_t {
    LevelTrace = trelm::kLevelTrace,
    LevelDebug = trelm::kLevelDebug,
    LevelInfo = trelm::kLevelInfo,
    LevelWarn = trelm::kLevelWarn,
    LevelError = trelm::kLevelError,
    LevelFatal = trelm::kLevelFatal,
    LevelNone = trelm::kLevelNone,
};

// The threshold every target starts from and returns to without a marker file.
constexpr std::int32_t kDefaultThreshold = LevelInfo;

}  // namespace yarv
