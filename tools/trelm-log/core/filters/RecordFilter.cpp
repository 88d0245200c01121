/*
 * Decides which log lines are shown. A parsed record is tested against its fields, then its time,
 * then the text of its line; a line that is not a record has only time and text to go by. The text
 * test uses a compiled pattern where there is one and a plain substring otherwise, so
 * compilePatterns has to run after the texts and the case option are set and before the first line
 * is tested.
 */
#include "filters/RecordFilter.h"

#include "filters/CaseFold.h"

#include "records/MessageCatalog.h"
#include "records/MessageMask.h"

#include <algorithm>

namespace trelm {
namespace {

// Changes ASCII letters only, whatever the locale; other bytes stay as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

// -i folds as --regex -i does (CaseFold.h).
bool containsIgnoringCase(std::string_view text, std::string_view part) {
    // One buffer per thread, reused to save an allocation per line; it still holds the previous
    // call's text, hence the clear().
    thread_local std::string folded;
    folded.clear();
    appendFolded(folded, part);
    return containsFolded(text, folded);
}

bool anyEquals(const std::vector<std::string>& wanted, std::string_view value) {
    return std::any_of(wanted.begin(), wanted.end(), [&](const std::string& w) { return w == value; });
}

bool compileEach(const char* option, const std::vector<std::string>& texts, bool ignoreCase,
                 std::vector<std::shared_ptr<const Pattern>>& patterns, std::string& message) {
    // patterns[i] must belong to texts[i], so old entries go first. After a failure only the
    // patterns before the bad one are there.
    patterns.clear();
    for (const auto& text : texts) {
        auto pattern = std::make_shared<Pattern>();
        std::string reason;
        if (!Pattern::compile(text, ignoreCase, *pattern, reason)) {
            message = std::string(option) + ": '" + text + "' is not a regular expression this reader takes: " +
                      reason;
            return false;
        }
        patterns.push_back(std::move(pattern));
    }
    return true;
}

}  // namespace

bool RecordFilter::hasFieldFilter() const {
    return minimumLevel >= 0 || !processIds.empty() || !threadIds.empty() || !channels.empty() || !kinds.empty();
}

bool RecordFilter::acceptsTime(LogTime time) const {
    // Both bounds are inclusive, and one that is not set lets any time pass.
    return (!hasSince || time >= since) && (!hasUntil || time <= until);
}

bool RecordFilter::holds(std::string_view line, const std::string& text,
                         const std::shared_ptr<const Pattern>& pattern) const {
    // A pattern took its case rule when it was compiled, so ignoreCase matters only for plain
    // text.
    if (pattern) {
        return pattern->search(line);
    }
    return ignoreCase ? containsIgnoringCase(line, text) : line.find(text) != std::string_view::npos;
}

bool RecordFilter::acceptsText(std::string_view line) const {
    const auto patternOf = [](const std::vector<std::shared_ptr<const Pattern>>& patterns, std::size_t i) {
        // Without a pattern at this index the result is null, which makes holds() search for the
        // plain text.
        return i < patterns.size() ? patterns[i] : std::shared_ptr<const Pattern>();
    };
    // Exclusions win: a line that matches both lists is dropped. One match is enough in either
    // list.
    for (std::size_t i = 0; i < exclude.size(); ++i) {
        if (holds(line, exclude[i], patternOf(excludePatterns, i))) {
            return false;
        }
    }
    if (grep.empty()) {
        return true;
    }
    for (std::size_t i = 0; i < grep.size(); ++i) {
        if (holds(line, grep[i], patternOf(grepPatterns, i))) {
            return true;
        }
    }
    return false;
}

bool RecordFilter::acceptsRecord(const LogRecord& record, std::string_view line) const {
    // A negative minimum turns the test off; a record exactly at the minimum passes.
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
        // A channel may match either of two fields, without regard to ASCII case.
        const bool found = std::any_of(channels.begin(), channels.end(), [&](const std::string& c) {
            return equalsIgnoringCase(c, record.fields[kContext3]) || equalsIgnoringCase(c, record.fields[kContext4]);
        });
        if (!found) {
            return false;
        }
    }
    if (hideBanners && isBanner(record.fields[kMessage])) {
        return false;
    }
    if (!kinds.empty()) {
        // The message is masked and its id worked out only when kinds were asked for, and once per
        // record.
        const std::uint32_t id = kindIdOf(maskMessage(record.fields[kMessage]));
        if (std::find(kinds.begin(), kinds.end(), id) == kinds.end()) {
            return false;
        }
    }
    return acceptsTime(record.time) && acceptsText(line);
}

bool RecordFilter::acceptsOtherLine(std::string_view line, bool hasTime, LogTime time) const {
    // Such a line has no fields to test, so any field filter drops it. hideBanners is not counted
    // among them.
    if (hasFieldFilter()) {
        return false;
    }
    // With a time bound set, a line without a time is dropped.
    if ((hasSince || hasUntil) && (!hasTime || !acceptsTime(time))) {
        return false;
    }
    return acceptsText(line);
}

bool compilePatterns(RecordFilter& filter, std::string& message) {
    // Stops at the first bad pattern, so excludePatterns is left untouched when a grep text fails.
    return compileEach("--regex", filter.grep, filter.ignoreCase, filter.grepPatterns, message) &&
           compileEach("--exclude --regex", filter.exclude, filter.ignoreCase, filter.excludePatterns, message);
}

}  // namespace trelm
