#pragma once

#include "LogTime.h"
#include "ReaderConstants.h"

#include <array>
#include <string_view>

namespace trelm {

// The ten fields of a record line, in the order written.
enum Field : std::size_t {
    kTime,
    kLevel,
    kProcessId,
    kTag,
    kChannel,
    kComponent,
    kText5,
    kText6,
    kThreadId,
    kMessage,
};

constexpr std::string_view kFieldNames[kFieldCount] = {
    "time", "level", "pid", "tag", "channel", "component", "text5", "text6", "tid", "message",
};

// One line split into its fields; the views point into the line. The level
// field holds the name without its brackets.
struct LogRecord {
    std::array<std::string_view, kFieldCount> fields;
    int level = 0;
    LogTime time = 0;
};

// Splits a line at the first nine separators. A line is a record when it
// has them all, a timestamp of the right form first and a known level
// name in brackets second.
bool parseRecord(std::string_view line, LogRecord& record);

}  // namespace trelm
