#include "LoggedRecords.h"

#include "HalvexVersion.h"

namespace testing_support {
namespace {

// time | [LEVEL] | pid | tag | channel | component | context5 | context6 | tid | message
constexpr wchar_t kSeparator[] = L" | ";
constexpr std::size_t kSeparatorChars = 3;
constexpr std::size_t kFieldsBeforeMessage = 9;
constexpr std::size_t kLevelField = 1;
constexpr std::size_t kChannelField = 4;

}  // namespace

std::wstring recordSummary(const std::wstring& line) {
    std::vector<std::wstring> fields;
    std::size_t start = 0;
    while (fields.size() < kFieldsBeforeMessage) {
        const std::size_t end = line.find(kSeparator, start);
        if (end == std::wstring::npos) {
            return line;
        }
        fields.push_back(line.substr(start, end - start));
        start = end + kSeparatorChars;
    }
    const std::wstring& level = fields[kLevelField];
    if (level.size() < 2 || level.front() != L'[' || level.back() != L']') {
        return line;
    }
    return level.substr(1, level.size() - 2) + L" " + fields[kChannelField] + kSeparator + line.substr(start);
}

std::vector<std::wstring> recordSummaries(const std::vector<std::wstring>& lines, std::size_t from) {
    std::vector<std::wstring> summaries;
    for (std::size_t i = from; i < lines.size(); ++i) {
        summaries.push_back(recordSummary(lines[i]));
    }
    return summaries;
}

std::wstring buildVersionMessage() { return std::wstring(L"Build Version - ") + HALVEX_VERSION_WIDE_TEXT; }

std::vector<std::wstring> bannerSummaries(const std::wstring& channel) {
    return {L"INFO " + channel + kSeparator + buildVersionMessage(),
            L"INFO " + channel + kSeparator + L"Logging Level verbosity Set  to 4"};
}

}  // namespace testing_support
