#pragma once

#include "RecordFilter.h"
#include "RecordSink.h"
#include "Utf16LineDecoder.h"

namespace trelm {

// Takes decoded lines, tells records from other lines, filters them and
// hands what passes to the output form.
class LineProcessor final : public LineSink {
public:
    LineProcessor(const RecordFilter& filter, RecordSink& writer)
        : filter_(filter), writer_(writer), passLines_(filter.passesEverything() && !writer.usesFields()) {}
    void line(std::string_view utf8) override;

private:
    const RecordFilter& filter_;
    RecordSink& writer_;
    const bool passLines_;  // every line goes to the writer as it is
    LogRecord record_;
    bool hasTime_ = false;
    LogTime lastTime_ = 0;
};

}  // namespace trelm
