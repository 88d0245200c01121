/*
 * Splits one log record into its fields and refuses a line that departs from the layout. The
 * fixed-width timestamp is checked first because later offsets count from its end; one index then
 * moves from separator to separator until the message is left. Fields are stored as they are read,
 * so a refused line can leave them partly filled.
 */
#include "RecordLine.h"

#include <algorithm>
#include <iterator>

namespace testing_support {
namespace {

constexpr wchar_t kSeparator[] = L" | ";
constexpr std::size_t kSeparatorChars = 3;
// 8 for the date, 1 for the space and 12 for the time.
constexpr std::size_t kTimestampChars = 21;
const wchar_t* const kLevelNames[] = {L"TRACE", L"DEBUG", L"INFO", L"WARN", L"ERROR", L"FATAL", L"NONE", L"ALL"};

bool allDigits(const std::wstring& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
}

// MM/DD/YY HH:MM:SS:mmm
bool isTimestamp(const std::wstring& line) {
    static const wchar_t kPicture[] = L"00/00/00 00:00:00:000";
    if (line.size() < kTimestampChars) {
        return false;
    }
    for (std::size_t i = 0; i < kTimestampChars; ++i) {
        const bool digit = line[i] >= L'0' && line[i] <= L'9';
        // A '0' in the picture accepts any digit and other characters match only themselves.
        // Ranges are not checked, so month 99 passes.
        if (kPicture[i] == L'0' ? !digit : line[i] != kPicture[i]) {
            return false;
        }
    }
    return true;
}

// The text from `from` to the next separator; moves `from` past it.
bool nextField(const std::wstring& line, std::size_t& from, std::wstring& field) {
    const std::size_t end = line.find(kSeparator, from);
    if (end == std::wstring::npos) {
        return false;
    }
    field = line.substr(from, end - from);
    from = end + kSeparatorChars;
    return true;
}

}  // namespace

bool parseRecordLine(const std::wstring& line, RecordFields& fields) {
    // The timestamp test must come first: it ensures 21 characters, without which compare would
    // throw.
    if (!isTimestamp(line) || line.find_first_of(L"\r\n") != std::wstring::npos ||
        line.compare(kTimestampChars, 4, L" | [") != 0) {
        return false;
    }
    const std::size_t levelStart = kTimestampChars + 4;
    const std::size_t levelEnd = line.find(L"] | ", levelStart);
    if (levelEnd == std::wstring::npos) {
        return false;
    }
    fields.level = line.substr(levelStart, levelEnd - levelStart);
    if (std::find_if(std::begin(kLevelNames), std::end(kLevelNames),
                     [&](const wchar_t* name) { return fields.level == name; }) == std::end(kLevelNames)) {
        return false;
    }
    // With "[INFO]" the level starts at 25, levelEnd is 29 and the first context starts at 33.
    std::size_t from = levelEnd + 4;
    for (std::wstring& context : fields.contexts) {
        if (!nextField(line, from, context)) {
            return false;
        }
    }
    if (!nextField(line, from, fields.thread) || !allDigits(fields.contexts[0]) || !allDigits(fields.thread)) {
        return false;
    }
    // The rest is taken unsplit, so a message may itself contain " | " or be empty.
    fields.message = line.substr(from);
    return true;
}

}  // namespace testing_support
