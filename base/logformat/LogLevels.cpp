#include "logformat/LogLevels.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace trelm {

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
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const int named = levelOfName(upper);
    if (named >= 0) {
        return named;
    }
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
    for (std::size_t i = 0; i < sizeof kLevelNames / sizeof kLevelNames[0]; ++i) {
        if (kLevelNames[i].level == level) {
            return i;
        }
    }
    return 0;
}

}  // namespace trelm
