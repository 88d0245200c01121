#pragma once

#include <string_view>

namespace trelm {

// The levels a record can carry, by their numbers, and the names written
// between its brackets. "ALL" stands for any number that has no name of its
// own; it counts as the lowest, so that a threshold never lets it through by
// accident.
constexpr int kLevelAll = 0;
constexpr int kLevelTrace = 10;
constexpr int kLevelDebug = 20;
constexpr int kLevelInfo = 30;
constexpr int kLevelWarn = 40;
constexpr int kLevelError = 50;
constexpr int kLevelFatal = 60;
constexpr int kLevelNone = 70;

struct LevelName {
    int level;
    std::string_view name;
};

constexpr LevelName kLevelNames[] = {
    {kLevelAll, "ALL"},     {kLevelTrace, "TRACE"}, {kLevelDebug, "DEBUG"}, {kLevelInfo, "INFO"},
    {kLevelWarn, "WARN"},   {kLevelError, "ERROR"}, {kLevelFatal, "FATAL"}, {kLevelNone, "NONE"},
};

// The level of a name as written in records (upper case), or -1.
int levelOfName(std::string_view name);
int levelOfName(std::wstring_view name);
// A level as the user gives it: a name in any case, or its number. -1 if neither.
int parseLevelArgument(std::string_view text);
// The position of a level in kLevelNames.
std::size_t levelIndex(int level);
// The name a writer puts between a record's brackets, as wide text: that of
// the exact level, "ALL" for every other number.
const wchar_t* wideLevelName(int level);

}  // namespace trelm
