#pragma once

#include "Pattern.h"
#include "logformat/LogRecord.h"

#include <memory>
#include <string>
#include <vector>

namespace trelm {

// The record filters of the command line; every one given must match.
struct RecordFilter {
    int minimumLevel = -1;
    std::vector<std::string> processIds;
    std::vector<std::string> threadIds;
    std::vector<std::string> channels;  // matched against channel and component
    bool hasGrep = false;
    std::string grep;
    std::shared_ptr<const Pattern> pattern;  // set for --regex
    bool ignoreCase = false;
    bool hasSince = false;
    LogTime since = 0;
    bool hasUntil = false;
    LogTime until = 0;

    // Filters that need a record's fields; a line that is not a record cannot pass them.
    bool hasFieldFilter() const;
    bool passesEverything() const { return !hasFieldFilter() && !hasGrep && !hasSince && !hasUntil; }
    bool acceptsRecord(const LogRecord& record, std::string_view line) const;
    // A line that is not a record stands at the time of the record before it.
    bool acceptsOtherLine(std::string_view line, bool hasTime, LogTime time) const;

private:
    bool acceptsTime(LogTime time) const;
    bool acceptsText(std::string_view line) const;
};

// Builds the pattern of --regex; false with a message when it is not valid.
bool compilePattern(RecordFilter& filter, std::string& message);

}  // namespace trelm
