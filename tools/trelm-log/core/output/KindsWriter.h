#pragma once

#include "Console.h"
#include "records/MessageKinds.h"
#include "RecordSink.h"

namespace trelm {

// --top N: the kinds of message instead of the records, as text or (with
// --json) one JSON object a kind, written when all input is read.
class KindsWriter final : public RecordSink {
public:
    KindsWriter(OutputBuffer& out, std::size_t limit, bool json) : out_(out), limit_(limit), json_(json) {}
    void record(const LogRecord& record, std::string_view, const RecordOrigin&) override { kinds_.add(record); }
    void otherLine(std::string_view) override {}
    void finished() override;

private:
    OutputBuffer& out_;
    std::size_t limit_;
    bool json_;
    MessageKinds kinds_;
};

}  // namespace trelm
