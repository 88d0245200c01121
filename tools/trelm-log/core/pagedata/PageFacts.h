#pragma once

#include "logformat/LogTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace trelm {

// What the page says about how it was made, beside the counts.
struct PageFacts {
    std::string command;                // the command line, for the summary
    // The same command writing another page, quoted for the local shell:
    // the page puts the span's start between the two parts (in the file's
    // name) and adds --since and --until.
    std::string spanCommandBefore;
    std::string spanCommandAfter;
    bool cmdShell = false;
    bool hasBase = false;               // rows carry their time as an offset from base
    LogTime base = 0;
    std::vector<std::string> channels;  // the names that rows give by number
    std::uint64_t cutMessages = 0;      // messages cut to kTableMessageBytes in the table
};

}  // namespace trelm
