#pragma once

#include "logging/targets/LogTargetConstants.h"
#include "platform/Clock.h"
#include "platform/CriticalSection.h"

#include <cstdint>
#include <string>

namespace yarv::targets {

// The fields of one record, as the target hands them to the formatter.
struct RecordFields {
    std::uint64_t timeMs = 0;  // milliseconds since 1970 UTC
    std::int32_t level = 0;
    const wchar_t* context1 = nullptr;  // any context may be null: an empty field
    const wchar_t* context2 = nullptr;
    const wchar_t* context3 = nullptr;
    const wchar_t* context4 = nullptr;
    const wchar_t* context5 = nullptr;
    const wchar_t* context6 = nullptr;
    std::uint32_t threadId = 0;
};

// The fields of a record made on this thread now, without contexts. The time
// is `timeMs` when given, else the clock's: taken at the call, however long
// the record then waits.
RecordFields stampedFields(std::uint64_t timeMs, std::int32_t level, const platform::Clock& clock);

// Turns a record into its line: timestamp, level name, contexts, thread and
// message, separated by the target's separator and ended by CR LF. A message
// that carries an access token is replaced and shown as WARN; line breaks in
// any text are written as \r and \n, so that a record stays one line. No I/O;
// any thread may call it at any time.
class RecordFormatter {
public:
    explicit RecordFormatter(const std::wstring& separator);

    void appendLine(const RecordFields& fields, const wchar_t* message, std::wstring& line);
    // The same for a UTF-8 message (ill-formed sequences become U+FFFD).
    void appendLine(const RecordFields& fields, const char* message, std::wstring& line);

private:
    void appendStart(const RecordFields& fields, std::int32_t shownLevel, std::size_t messageChars,
                     std::wstring& line);
    void appendTimestamp(std::uint64_t timeMs, std::wstring& line);

    const std::wstring separator_;
    // The date-time text of the latest second, shared by composing threads.
    platform::CriticalSection timeLock_;
    std::int64_t cachedSecond_ = -1;
    wchar_t cachedDateTime_[trelm::kTimestampDateTimeChars + 1] = {};
};

}  // namespace yarv::targets
