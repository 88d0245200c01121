/*
 * Hands every line, record or not, to the output buffer unchanged but for a newline at its end;
 * the parsed record passed along with it is ignored.
 */
#pragma once

#include "Console.h"
#include "RecordWriter.h"

namespace trelm {

// --raw: the decoded lines as they are.
class RawWriter final : public RecordWriter {
public:
    explicit RawWriter(OutputBuffer& out) : out_(out) {}
    void record(const LogRecord&, std::string_view line) override { write(line); }
    void otherLine(std::string_view line) override { write(line); }
    bool usesFields() const override { return false; }

private:
    void write(std::string_view line) {
        out_.text().append(line).push_back('\n');
        out_.lineDone();
    }
    OutputBuffer& out_;
};

}  // namespace trelm
