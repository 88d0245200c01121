#pragma once

#include "logformat/LogRecord.h"

#include <string_view>

namespace trelm {

// What a record is beyond its line, the same in every view: which process of
// its pid wrote it, numbered from every record read before any filter
// (ProcessInstances), and the machine whose files it came from (the bundle's
// or folder's name; empty when only loose files are read). `machine` lives
// as long as the run.
struct RecordOrigin {
    unsigned instance = 1;
    std::string_view machine;
};

// One output form: gets every line that passed the filters.
class RecordSink {
public:
    virtual ~RecordSink() = default;
    virtual void record(const LogRecord& record, std::string_view line, const RecordOrigin& origin) = 0;
    virtual void otherLine(std::string_view line) = 0;
    // Whether the form shows anything of a record but its line; when it does
    // not and no filter is given, lines are not split into fields at all.
    virtual bool usesFields() const { return true; }
    // The file the next lines come from (its name, behind its machine's folder if any).
    virtual void fileChanged(std::string_view /*name*/) {}
    // A line that a filter of the command line left out.
    virtual void filteredOut(bool /*isRecord*/) {}
    // A file that was skipped or could not be read, as told to the user.
    virtual void problem(std::string_view /*message*/) {}
    // All input is read (not called while following).
    virtual void finished() {}
};

}  // namespace trelm
