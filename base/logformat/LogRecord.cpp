/*
 * Cuts a line at its separators and then checks level and time, with one template serving narrow
 * and wide text through the overloads of levelOfName() and parseTimestamp().
 */
#include "logformat/LogRecord.h"

#include "logformat/LogLevels.h"

namespace trelm {
namespace {

template <typename Char>
constexpr Char kSeparatorOf[] = {Char(' '), Char('|'), Char(' ')};

// On false the record may be partly filled, so its contents count only after true.
template <typename Char>
bool parseAnyRecord(std::basic_string_view<Char> line, BasicLogRecord<Char>& record) {
    // The array has no terminator, so the length is passed.
    constexpr std::basic_string_view<Char> separator(kSeparatorOf<Char>, kFieldSeparatorChars);
    std::size_t start = 0;
    for (std::size_t field = 0; field + 1 < kFieldCount; ++field) {
        const std::size_t at = line.find(separator, start);
        if (at == std::basic_string_view<Char>::npos) {
            return false;
        }
        record.fields[field] = line.substr(start, at - start);
        start = at + separator.size();
    }
    record.fields[kMessage] = line.substr(start);

    auto& level = record.fields[kLevel];
    // Two brackets and at least one character between them; this keeps a lone bracket from
    // counting twice and `size() - 2` from wrapping.
    if (level.size() < 3 || level.front() != Char('[') || level.back() != Char(']')) {
        return false;
    }
    level = level.substr(1, level.size() - 2);
    record.level = levelOfName(level);
    return record.level >= 0 && parseTimestamp(record.fields[kTime], record.time);
}

}  // namespace

bool parseRecord(std::string_view line, LogRecord& record) { return parseAnyRecord(line, record); }
bool parseRecord(std::wstring_view line, WideLogRecord& record) { return parseAnyRecord(line, record); }

}  // namespace trelm
