/*
 * Builds the file names of dated log backups and takes them apart again. Formatting appends the
 * suffix and the extension to the stem. Parsing works from the right end, removing the extension,
 * an optional number, then time and date, so that what remains in front is the stem, spaces
 * included. A failed parse may already have changed the caller's number, but stem and time are
 * written only on success.
 */
#include "logformat/BackupName.h"

#include "logformat/LogFormat.h"

namespace trelm {
namespace {

// Reads digits from `text` at `at` up to `stop`; true when there were between
// `fewest` and `most` of them and `stop` follows.
bool number(std::string_view text, std::size_t& at, char stop, std::size_t fewest, std::size_t most, int& value) {
    // The digit cap also bounds the value: with `most` 4, "12345-" stops at the 5, which is not
    // the stop character, and fails.
    const std::size_t start = at;
    value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < most) {
        value = value * 10 + (text[at] - '0');
        ++at;
    }
    if (at - start < fewest || at >= text.size() || text[at] != stop) {
        return false;
    }
    ++at;
    return true;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters are folded; any other byte must match exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string backupNameSuffix(const BackupStamp& stamp, unsigned number) {
    const auto twoDigits = [](int value) {
        return std::string(1, static_cast<char>('0' + value / 10 % 10)) + static_cast<char>('0' + value % 10);
    };
    // 9 March 2026, 07:05:02 gives " 3-9-2026 07-05-02".
    std::string suffix = " " + std::to_string(stamp.month) + "-" + std::to_string(stamp.day) + "-" +
                         std::to_string(stamp.year) + " " + twoDigits(stamp.hour) + "-" + twoDigits(stamp.minute) +
                         "-" + twoDigits(stamp.second);
    // Numbers 0 and 1 both leave the suffix bare, which parseBackupName reads back as 1.
    if (number >= 2) {
        suffix += " (" + std::to_string(number) + ")";
    }
    return suffix;
}

std::string formatBackupName(std::string_view stem, const BackupStamp& stamp, unsigned number) {
    return std::string(stem) + backupNameSuffix(stamp, number) + kLogExtension;
}

bool parseBackupName(std::string_view fileName, BackupName& backup) {
    constexpr std::string_view extension(kLogExtension);
    // A name that is the extension alone is refused too, as it has no stem.
    if (fileName.size() <= extension.size() ||
        !equalsIgnoringCase(fileName.substr(fileName.size() - extension.size()), extension)) {
        return false;
    }
    std::string_view base = fileName.substr(0, fileName.size() - extension.size());
    backup.number = 1;
    const std::size_t open = base.rfind(" (");
    if (open != std::string_view::npos && base.size() > open + 3 && base.back() == ')') {
        // For a base ending in " (12)" this yields "12)", giving number() its stop character.
        const std::string digits = std::string(base.substr(open + 2, base.size() - open - 3)) + ')';
        std::size_t at = 0;
        int value = 0;
        // A written 1 is refused because backupNameSuffix never writes it. The test of `at`
        // refuses text after an earlier parenthesis, as in "2)x)".
        if (!number(digits, at, ')', 1, 3, value) || at != digits.size() || value < 2 ||
            static_cast<unsigned>(value) > kBackupNumberLimit) {
            return false;
        }
        backup.number = static_cast<unsigned>(value);
        base = base.substr(0, open);
    }
    // The stem may hold spaces itself: the date is after the last space but one.
    const std::size_t timeSpace = base.rfind(' ');
    // Position 0 must be ruled out before the next search, where timeSpace - 1 would wrap round to
    // npos.
    if (timeSpace == std::string_view::npos || timeSpace == 0) {
        return false;
    }
    const std::size_t dateSpace = base.rfind(' ', timeSpace - 1);
    if (dateSpace == std::string_view::npos || dateSpace == 0) {
        return false;
    }
    // A sentinel stop character after the seconds keeps number() uniform.
    const std::string stamp = std::string(base.substr(dateSpace + 1)) + '.';
    std::size_t at = 0;
    int month, day, year, hour, minute, second;
    // The fields are read in the order written, `at` moving past each stop. The first failure ends
    // the chain, so parts not yet set are never used.
    if (!number(stamp, at, '-', 1, 2, month) || !number(stamp, at, '-', 1, 2, day) ||
        !number(stamp, at, ' ', 4, 4, year) || !number(stamp, at, '-', 2, 2, hour) ||
        !number(stamp, at, '-', 2, 2, minute) || !number(stamp, at, '.', 2, 2, second) || at != stamp.size()) {
        return false;
    }
    // number() takes no sign, so hour, minute and second need only an upper bound.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return false;
    }
    backup.stem = std::string(base.substr(0, dateSpace));
    backup.time = timeFromParts(year, month, day, hour, minute, second, 0);
    return true;
}

bool sameStem(std::string_view a, std::string_view b) { return equalsIgnoringCase(a, b); }

}  // namespace trelm
