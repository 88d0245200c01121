#pragma once

#include "logformat/LogRecord.h"

#include <string_view>

namespace trelm {

// One output form: gets every line that passed the filters.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    virtual void record(const LogRecord& record, std::string_view line) = 0;
    virtual void otherLine(std::string_view line) = 0;
    // Whether the form shows anything of a record but its line; when it does
    // not and no filter is given, lines are not split into fields at all.
    virtual bool usesFields() const { return true; }
    // The file the next lines come from (its name, behind its group's folder if any).
    virtual void fileChanged(std::string_view /*name*/) {}
    // The group (per-machine folder) of the next files, empty for none:
    // process ids of one group are not those of another.
    virtual void groupChanged(std::string_view /*group*/) {}
    // A line that a filter of the command line left out.
    virtual void filteredOut(bool /*isRecord*/) {}
    // A file that was skipped or could not be read, as told to the user.
    virtual void problem(std::string_view /*message*/) {}
    // All input is read (not called while following).
    virtual void finished() {}
};

}  // namespace trelm
