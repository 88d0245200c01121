#include "LogRecords.h"

#include "logformat/LogFormat.h"
#include "logformat/LogRecord.h"

#include <string_view>

namespace halvex_tool {

std::vector<std::wstring> recordsOfProcess(const std::vector<unsigned char>& log, std::size_t from,
                                           unsigned long processId) {
    if (log.size() < from) {
        from = 0;
    }
    if (from < sizeof trelm::kUtf16LeMark && log.size() >= sizeof trelm::kUtf16LeMark &&
        log[0] == trelm::kUtf16LeMark[0] && log[1] == trelm::kUtf16LeMark[1]) {
        from = sizeof trelm::kUtf16LeMark;
    }
    std::wstring text;
    text.reserve((log.size() - from) / 2);
    for (std::size_t i = from; i + 1 < log.size(); i += 2) {
        text.push_back(static_cast<wchar_t>(log[i] | (log[i + 1] << 8)));
    }
    const std::wstring lineEnd(std::begin(trelm::kLineEnd), std::end(trelm::kLineEnd) - 1);
    const std::wstring ours = std::to_wstring(processId);
    std::vector<std::wstring> records;
    trelm::WideLogRecord record;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(lineEnd, start);
        if (end == std::wstring::npos) {
            end = text.size();
        }
        const std::wstring_view line(text.data() + start, end - start);
        // context1 is the process id of the writer.
        if (trelm::parseRecord(line, record) && record.fields[trelm::kContext1] == ours) {
            records.emplace_back(line);
        }
        start = end + lineEnd.size();
    }
    return records;
}

}  // namespace halvex_tool
