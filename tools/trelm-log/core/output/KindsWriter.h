#pragma once

#include "Console.h"
#include "records/MessageKinds.h"
#include "RecordSink.h"

namespace trelm {

// --top N: the kinds of message instead of the records, as text or (with
// --json) one JSON object a kind, written when all input is read.
class KindsWriter final : public RecordSink {
public:
    // `machines`: several machines are read, and a process is named with its machine.
    KindsWriter(OutputBuffer& out, std::size_t limit, bool json, bool machines = false)
        : out_(out), limit_(limit), json_(json), machines_(machines) {}
    void record(const LogRecord& record, std::string_view, const RecordOrigin& origin) override {
        kinds_.add(record, origin, machines_);
    }
    void otherLine(std::string_view) override {}
    void finished() override;

private:
    OutputBuffer& out_;
    std::size_t limit_;
    bool json_;
    bool machines_;
    MessageKinds kinds_;
};

}  // namespace trelm
