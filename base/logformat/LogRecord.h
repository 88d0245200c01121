#pragma once

#include "logformat/LogFormat.h"
#include "logformat/LogTime.h"

#include <array>
#include <string_view>

namespace trelm {

// The ten fields of a record line, in the order written. The six contexts
// are named as the writer names them; what the logger puts in them is
// context1 the process id, context2 the tag "QEL", context3 the channel of
// the call, context4 the channel the logging call names, and two texts more.
enum Field : std::size_t {
    kTime,
    kLevel,
    kContext1,
    kContext2,
    kContext3,
    kContext4,
    kContext5,
    kContext6,
    kThreadId,
    kMessage,
};

// One line split into its fields; the views point into the line. The level
// field holds the name without its brackets. Readers of the UTF-16 file as
// it is (wide text) and of its UTF-8 form split lines alike.
template <typename Char>
struct BasicLogRecord {
    std::array<std::basic_string_view<Char>, kFieldCount> fields;
    int level = 0;
    LogTime time = 0;
};
using LogRecord = BasicLogRecord<char>;
using WideLogRecord = BasicLogRecord<wchar_t>;

// Splits a line (without its line end) at the first nine separators. A line
// is a record when it has them all, a timestamp of the right form first and
// a known level name in brackets second.
bool parseRecord(std::string_view line, LogRecord& record);
bool parseRecord(std::wstring_view line, WideLogRecord& record);

}  // namespace trelm
