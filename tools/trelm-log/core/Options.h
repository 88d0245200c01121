#pragma once

#include "LogTime.h"
#include "PageConstants.h"
#include "RecordFilter.h"

#include <string>
#include <vector>

namespace trelm {

enum class OutputForm { kText, kJson, kRaw, kStats, kHtml };
enum class ColourChoice { kAuto, kAlways, kNever };

// A --since or --until as given: a moment, or a distance before the newest record.
struct TimeBound {
    bool given = false;
    TimeArgument argument;
};

// Everything the command line says.
struct Options {
    std::vector<std::string> inputs;  // folders and files, UTF-8
    RecordFilter filter;
    TimeBound since;
    TimeBound until;
    OutputForm form = OutputForm::kText;
    std::string htmlPath;  // for --html: the page's file, "-" for standard output
    std::size_t htmlRows = kTableRowLimit;
    ColourChoice colour = ColourChoice::kAuto;
    bool regex = false;
    bool follow = false;
    unsigned pollMs = kDefaultPollMs;
    bool help = false;
};

// Reads the arguments after the program name. False with a one-line
// `message` when an option, level, time or pattern is bad.
bool parseOptions(const std::vector<std::string>& arguments, Options& options, std::string& message);

// The text of --help.
std::string helpText();

}  // namespace trelm
