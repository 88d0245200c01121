#pragma once

#include "filters/RecordFilter.h"
#include "filters/TimeArguments.h"
#include "pagedata/PageConstants.h"
#include "ReaderConstants.h"

#include <string>
#include <vector>

namespace trelm {

enum class OutputForm { kText, kJson, kRaw, kStats, kHtml };
enum class ColourChoice { kAuto, kAlways, kNever };

// A --since or --until as given.
struct TimeBound {
    bool given = false;
    ReaderTime time;
};

// Everything the command line says.
struct Options {
    std::vector<std::string> inputs;  // folders and files, UTF-8
    RecordFilter filter;
    TimeBound since;
    TimeBound until;
    bool fromNewest = false;      // relative times count from the newest record, not from now
    std::size_t topKinds = 0;     // --top N: the kinds of message instead of the records
    std::size_t lastRecords = 0;  // -n N: only the last N lines that pass the filters
    OutputForm form = OutputForm::kText;
    std::string htmlPath;  // for --html: the page's file, "-" for standard output
    std::size_t htmlRows = kTableRowLimit;
    ColourChoice colour = ColourChoice::kAuto;
    bool regex = false;
    bool follow = false;
    unsigned pollMs = kDefaultPollMs;
    bool help = false;
    bool byMachine = false;  // --by machine: --stats and --top per machine
    // --shift MACHINE=OFFSET: where that machine's records stand in the
    // merged timeline, for a clock known to be off.
    std::vector<std::pair<std::string, LogTime>> shifts;
};

// Reads the arguments after the program name. False with a one-line
// `message` when an option, level, time or pattern is bad.
bool parseOptions(const std::vector<std::string>& arguments, Options& options, std::string& message);

// The text of --help.
std::string helpText();

}  // namespace trelm
