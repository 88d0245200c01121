#pragma once

#include "Console.h"
#include "RecordWriter.h"

#include <string>

namespace trelm {

// --json: one object per line, the fields by name, and the file the line
// came from. A line that is not a record is {"unparsed": ..., "file": ...}.
class JsonWriter final : public RecordWriter {
public:
    explicit JsonWriter(OutputBuffer& out) : out_(out) {}
    void record(const LogRecord& record, std::string_view line) override;
    void otherLine(std::string_view line) override;
    void fileChanged(std::string_view name) override;

private:
    OutputBuffer& out_;
    std::string fileMember_ = ",\"file\":\"\"}\n";
};

}  // namespace trelm
