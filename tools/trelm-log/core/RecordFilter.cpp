/*
 * Decides whether a line passes by level, process, thread, channel, time and text; each filter
 * that is set must agree. Records are tested on their split fields, other lines on the text and
 * time handed in with them, and both paths share the same time and text tests. For a regular
 * expression compilePattern has to run first, since without a pattern the text is searched for
 * literally.
 */
#include "RecordFilter.h"

#include <algorithm>

namespace trelm {
namespace {

// Folds ASCII letters only, so accented letters in UTF-8 still differ by case.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as much of b as a is long.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    const auto found = std::search(text.begin(), text.end(), part.begin(), part.end(),
                                   [](char x, char y) { return lower(x) == lower(y); });
    // An empty part is found in an empty text too, where std::search returns the end.
    return found != text.end() || part.empty();
}

bool anyEquals(const std::vector<std::string>& wanted, std::string_view value) {
    return std::any_of(wanted.begin(), wanted.end(), [&](const std::string& w) { return w == value; });
}

}  // namespace

bool RecordFilter::hasFieldFilter() const {
    return minimumLevel >= 0 || !processIds.empty() || !threadIds.empty() || !channels.empty();
}

bool RecordFilter::acceptsTime(LogTime time) const {
    // Both bounds are inclusive: with since 1000 and until 2000, a record at 2000 passes and one
    // at 2001 does not.
    return (!hasSince || time >= since) && (!hasUntil || time <= until);
}

bool RecordFilter::acceptsText(std::string_view line) const {
    if (!hasGrep) {
        return true;
    }
    // The pattern took in ignoreCase when it was compiled, so changing the flag later has no
    // effect here.
    if (pattern) {
        return pattern->search(line);
    }
    return ignoreCase ? containsIgnoringCase(line, grep) : line.find(grep) != std::string_view::npos;
}

bool RecordFilter::acceptsRecord(const LogRecord& record, std::string_view line) const {
    if (minimumLevel >= 0 && record.level < minimumLevel) {
        return false;
    }
    if (!processIds.empty() && !anyEquals(processIds, record.fields[kContext1])) {
        return false;
    }
    if (!threadIds.empty() && !anyEquals(threadIds, record.fields[kThreadId])) {
        return false;
    }
    if (!channels.empty()) {
        const bool found = std::any_of(channels.begin(), channels.end(), [&](const std::string& c) {
            return equalsIgnoringCase(c, record.fields[kContext3]) || equalsIgnoringCase(c, record.fields[kContext4]);
        });
        if (!found) {
            return false;
        }
    }
    return acceptsTime(record.time) && acceptsText(line);
}

bool RecordFilter::acceptsOtherLine(std::string_view line, bool hasTime, LogTime time) const {
    if (hasFieldFilter()) {
        return false;
    }
    // With a bound set, a line that has no time yet is refused.
    if ((hasSince || hasUntil) && (!hasTime || !acceptsTime(time))) {
        return false;
    }
    return acceptsText(line);
}

bool compilePattern(RecordFilter& filter, std::string& message) {
    auto pattern = std::make_shared<Pattern>();
    std::string reason;
    if (!Pattern::compile(filter.grep, filter.ignoreCase, *pattern, reason)) {
        message = "--regex: '" + filter.grep + "' is not a regular expression this reader takes: " + reason;
        return false;
    }
    // Stored only on success; a failed compile leaves the filter's earlier pattern in place.
    filter.pattern = std::move(pattern);
    return true;
}

}  // namespace trelm
