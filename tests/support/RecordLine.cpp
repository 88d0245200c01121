#include "RecordLine.h"

#include "logformat/LogRecord.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace testing_support {
namespace {

bool allDigits(std::wstring_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

}  // namespace

bool parseRecordLine(const std::wstring& line, RecordFields& fields) {
    trelm::WideLogRecord record;
    if (!trelm::parseRecord(line, record) || line.find_first_of(L"\r\n") != std::wstring::npos) {
        return false;
    }
    // context1 is the writer's process id.
    const std::wstring_view processId = record.fields[trelm::kContext1];
    const std::wstring_view thread = record.fields[trelm::kThreadId];
    if (!allDigits(processId) || !allDigits(thread)) {
        return false;
    }
    fields.level.assign(record.fields[trelm::kLevel]);
    for (std::size_t i = 0; i < std::size(fields.contexts); ++i) {
        fields.contexts[i].assign(record.fields[trelm::kContext1 + i]);
    }
    fields.thread.assign(thread);
    fields.message.assign(record.fields[trelm::kMessage]);
    return true;
}

}  // namespace testing_support
