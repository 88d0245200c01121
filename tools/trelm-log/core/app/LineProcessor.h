#pragma once

#include "filters/RecordFilter.h"
#include "records/ProcessInstances.h"
#include "RecordSink.h"
#include "sources/Utf16LineDecoder.h"

namespace trelm {

// Takes decoded lines, tells records from other lines, names each record's
// process instance (from every record, before any filter, so that a filter
// never changes which process wrote one) and its machine, filters them and
// hands what passes to the output form. Without `instances` (--raw, which
// shows lines as they stand) every record is instance 1.
class LineProcessor final : public LineSink {
public:
    LineProcessor(const RecordFilter& filter, RecordSink& writer, ProcessInstances* instances = nullptr,
                  std::string_view machine = std::string_view())
        : filter_(filter),
          writer_(writer),
          instances_(instances),
          passLines_(filter.passesEverything() && !writer.usesFields()) {
        origin_.machine = machine;
    }
    void line(std::string_view utf8) override;
    // The machine of the lines that follow (a run that reads machines one after another).
    void setMachine(std::string_view machine) { origin_.machine = machine; }

private:
    const RecordFilter& filter_;
    RecordSink& writer_;
    ProcessInstances* instances_;
    const bool passLines_;  // every line goes to the writer as it is
    LogRecord record_;
    RecordOrigin origin_;
    bool hasTime_ = false;
    LogTime lastTime_ = 0;
};

}  // namespace trelm
