#pragma once

#include <string>

namespace testing_support {

// The fields of one record line:
// "MM/DD/YY HH:MM:SS:mmm | [LEVEL] | c1 | c2 | c3 | c4 | c5 | c6 | thread | message".
struct RecordFields {
    std::wstring level;
    std::wstring contexts[6];
    std::wstring thread;
    std::wstring message;
};

// True when `line` is one whole record: its timestamp, a known level name,
// six contexts (the first a process id), a thread id and a message, and no
// raw CR or LF anywhere in it.
bool parseRecordLine(const std::wstring& line, RecordFields& fields);

}  // namespace testing_support
