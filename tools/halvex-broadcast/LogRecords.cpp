/*
 * Cuts the log bytes into lines from a given offset and keeps those that parse as records and
 * carry the given process id, in log order.
 */
#include "LogRecords.h"

#include "logformat/LogLines.h"
#include "logformat/LogRecord.h"

namespace halvex_tool {

std::vector<std::wstring> recordsOfProcess(const std::vector<unsigned char>& log, std::size_t from,
                                           unsigned long processId) {
    const std::wstring ours = std::to_wstring(processId);
    std::vector<std::wstring> records;
    // One record is reused for all the lines; its fields are looked at only after parseRecord has
    // succeeded for the current line.
    trelm::WideLogRecord record;
    for (std::wstring& line : trelm::wideLogLines(log, log.size() < from ? 0 : from)) {
        // context1 is the process id of the writer.
        if (trelm::parseRecord(line, record) && record.fields[trelm::kContext1] == ours) {
            records.push_back(std::move(line));
        }
    }
    return records;
}

}  // namespace halvex_tool
