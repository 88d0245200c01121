/*
 * Turns level names into numbers and back by walking the one table kLevelNames, whose order also
 * fixes the row of each wide name. The wide names are built and checked at compile time, so
 * wideLevelName() only picks a row. Lookups by name report failure as -1, whereas levelIndex()
 * falls back to row 0.
 */
#include "logformat/LogLevels.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace trelm {
namespace {

constexpr std::size_t kLevelCount = sizeof kLevelNames / sizeof kLevelNames[0];
constexpr std::size_t kLongestLevelName = 5;

struct WideLevelNames {
    wchar_t names[kLevelCount][kLongestLevelName + 1];
};

// kLevelNames widened once, at compile time.
constexpr WideLevelNames widenedLevelNames() {
    // Zero-filled, so each name ends in a terminator whatever its length.
    WideLevelNames wide{};
    for (std::size_t level = 0; level < kLevelCount; ++level) {
        for (std::size_t i = 0; i < kLevelNames[level].name.size(); ++i) {
            wide.names[level][i] = static_cast<wchar_t>(kLevelNames[level].name[i]);
        }
    }
    return wide;
}

constexpr bool namesFit() {
    for (const auto& entry : kLevelNames) {
        if (entry.name.size() > kLongestLevelName) {
            return false;
        }
    }
    return true;
}
static_assert(namesFit() && kLevelNames[0].level == kLevelAll, "levelIndex gives 0, ALL, for other numbers");

constexpr WideLevelNames kWideLevelNames = widenedLevelNames();

}  // namespace

int levelOfName(std::string_view name) {
    for (const auto& entry : kLevelNames) {
        if (entry.name == name) {
            return entry.level;
        }
    }
    return -1;
}

int levelOfName(std::wstring_view name) {
    for (const auto& entry : kLevelNames) {
        if (std::equal(name.begin(), name.end(), entry.name.begin(), entry.name.end(),
                       [](wchar_t wide, char narrow) { return wide == static_cast<unsigned char>(narrow); })) {
            return entry.level;
        }
    }
    return -1;
}

int parseLevelArgument(std::string_view text) {
    std::string upper(text);
    for (auto& c : upper) {
        // toupper() is undefined for negative values other than EOF, which a plain char may hold,
        // hence the unsigned cast.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const int named = levelOfName(upper);
    // Not `> 0`: ALL is level 0.
    if (named >= 0) {
        return named;
    }
    // Four digits at most keep the number at 9999 or below; a number without a name, such as 35,
    // is returned as it is.
    if (text.empty() || text.size() > 4) {
        return -1;
    }
    int number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        number = number * 10 + (c - '0');
    }
    return number;
}

std::size_t levelIndex(int level) {
    for (std::size_t i = 0; i < kLevelCount; ++i) {
        if (kLevelNames[i].level == level) {
            return i;
        }
    }
    return 0;
}

const wchar_t* wideLevelName(int level) { return kWideLevelNames.names[levelIndex(level)]; }

}  // namespace trelm
