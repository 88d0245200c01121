#include "LogRecords.h"

namespace halvex_tool {
namespace {

constexpr wchar_t kSeparator[] = L" | ";
constexpr std::size_t kProcessIdField = 2;  // after the timestamp and the level
constexpr wchar_t kLineEnd[] = L"\r\n";

// The text of one field of a record, or nothing when it has fewer fields.
std::wstring field(const std::wstring& record, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        const std::size_t separator = record.find(kSeparator, start);
        if (separator == std::wstring::npos) {
            return std::wstring();
        }
        start = separator + 3;
    }
    const std::size_t end = record.find(kSeparator, start);
    return record.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

}  // namespace

std::vector<std::wstring> recordsOfProcess(const std::vector<unsigned char>& log, std::size_t from,
                                           unsigned long processId) {
    if (log.size() < from) {
        from = 0;
    }
    if (from < 2 && log.size() >= 2 && log[0] == 0xFF && log[1] == 0xFE) {
        from = 2;
    }
    std::wstring text;
    for (std::size_t i = from; i + 1 < log.size(); i += 2) {
        text.push_back(static_cast<wchar_t>(log[i] | (log[i + 1] << 8)));
    }
    const std::wstring ours = std::to_wstring(processId);
    std::vector<std::wstring> records;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(kLineEnd, start);
        if (end == std::wstring::npos) {
            end = text.size();
        }
        std::wstring record = text.substr(start, end - start);
        if (field(record, kProcessIdField) == ours) {
            records.push_back(std::move(record));
        }
        start = end + 2;
    }
    return records;
}

}  // namespace halvex_tool
