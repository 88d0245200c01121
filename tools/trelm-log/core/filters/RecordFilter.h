#pragma once

#include "filters/Pattern.h"
#include "logformat/LogRecord.h"

#include <cstdint>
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
    std::vector<std::uint32_t> kinds;   // --kind: ids of masked messages
    bool hideBanners = false;           // the start-up banners of every configure
    // --grep: the line holds any of these; --exclude: it holds none of them.
    std::vector<std::string> grep;
    std::vector<std::string> exclude;
    bool regex = false;
    bool ignoreCase = false;
    // Set by compilePatterns for --regex, one per text.
    std::vector<std::shared_ptr<const Pattern>> grepPatterns;
    std::vector<std::shared_ptr<const Pattern>> excludePatterns;
    bool hasSince = false;
    LogTime since = 0;
    bool hasUntil = false;
    LogTime until = 0;

    bool hasGrep() const { return !grep.empty(); }
    bool hasTextFilter() const { return !grep.empty() || !exclude.empty(); }
    // Filters that need a record's fields; a line that is not a record cannot pass them.
    bool hasFieldFilter() const;
    bool passesEverything() const {
        return !hasFieldFilter() && !hideBanners && !hasTextFilter() && !hasSince && !hasUntil;
    }
    bool acceptsRecord(const LogRecord& record, std::string_view line) const;
    // A line that is not a record stands at the time of the record before it.
    bool acceptsOtherLine(std::string_view line, bool hasTime, LogTime time) const;

private:
    bool acceptsTime(LogTime time) const;
    bool acceptsText(std::string_view line) const;
    bool holds(std::string_view line, const std::string& text, const std::shared_ptr<const Pattern>& pattern) const;
};

// Builds the patterns of --regex; false with a message when one is not valid.
bool compilePatterns(RecordFilter& filter, std::string& message);

}  // namespace trelm
