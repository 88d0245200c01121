/*
 * Shortens log lines to the parts that stay the same from run to run, and builds the expected
 * lines in the same form so that the two can be compared directly.
 */
#include "LoggedRecords.h"

#include "PinnedValues.h"
#include "RecordLine.h"

namespace testing_support {
namespace {

constexpr wchar_t kSeparator[] = L" | ";
// The contexts a record carries: process id, tag, channel, component, two texts.
constexpr std::size_t kChannelContext = 2;

}  // namespace

std::wstring recordSummary(const std::wstring& line) {
    RecordFields fields;
    if (!parseRecordLine(line, fields)) {
        return line;
    }
    // An INFO record with channel QX and message hello becomes "INFO QX | hello".
    return fields.level + L" " + fields.contexts[kChannelContext] + kSeparator + fields.message;
}

std::vector<std::wstring> recordSummaries(const std::vector<std::wstring>& lines, std::size_t from) {
    std::vector<std::wstring> summaries;
    // A start at or beyond the end gives an empty list.
    for (std::size_t i = from; i < lines.size(); ++i) {
        summaries.push_back(recordSummary(lines[i]));
    }
    return summaries;
}

std::wstring buildVersionMessage() { return std::wstring(L"Build Version - ") + kPinnedVersion; }

std::vector<std::wstring> bannerSummaries(const std::wstring& channel) {
    return {L"INFO " + channel + kSeparator + buildVersionMessage(),
            L"INFO " + channel + kSeparator + L"Logging Level verbosity Set  to 4"};
}

}  // namespace testing_support
