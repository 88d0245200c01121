#include "LogRecord.h"

#include "LogLevels.h"

namespace trelm {

bool parseRecord(std::string_view line, LogRecord& record) {
    constexpr std::string_view separator(kFieldSeparator);
    std::size_t start = 0;
    for (std::size_t field = 0; field + 1 < kFieldCount; ++field) {
        const std::size_t at = line.find(separator, start);
        if (at == std::string_view::npos) {
            return false;
        }
        record.fields[field] = line.substr(start, at - start);
        start = at + separator.size();
    }
    record.fields[kMessage] = line.substr(start);

    std::string_view& level = record.fields[kLevel];
    if (level.size() < 3 || level.front() != '[' || level.back() != ']') {
        return false;
    }
    level = level.substr(1, level.size() - 2);
    record.level = levelOfName(level);
    return record.level >= 0 && parseTimestamp(record.fields[kTime], record.time);
}

}  // namespace trelm
