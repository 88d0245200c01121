#pragma once

#include <string_view>

namespace trelm {

// The level names a record carries between its brackets, by their numbers.
// "ALL" stands for any number that has no name of its own; it counts as the
// lowest, so that a threshold never lets it through by accident.
constexpr int kLevelAll = 0;
constexpr int kLevelWarn = 40;
constexpr int kLevelError = 50;

struct LevelName {
    int level;
    std::string_view name;
};

constexpr LevelName kLevelNames[] = {
    {kLevelAll, "ALL"}, {10, "TRACE"}, {20, "DEBUG"}, {30, "INFO"},
    {kLevelWarn, "WARN"}, {kLevelError, "ERROR"}, {60, "FATAL"}, {70, "NONE"},
};

// The level of a name as written in records (upper case), or -1.
int levelOfName(std::string_view name);
int levelOfName(std::wstring_view name);
// A level as the user gives it: a name in any case, or its number. -1 if neither.
int parseLevelArgument(std::string_view text);
// The position of a level in kLevelNames.
std::size_t levelIndex(int level);

}  // namespace trelm
