#pragma once

#include "Console.h"
#include "RecordSink.h"
#include "TerminalText.h"

namespace trelm {

// --raw: the decoded lines as they are, to a file or a pipe; to a terminal
// with their controls shown as text (TerminalText.h), so that no record
// moves the cursor, rewrites a line or sets the window's title.
class RawWriter final : public RecordSink {
public:
    RawWriter(OutputBuffer& out, bool toTerminal) : out_(out), toTerminal_(toTerminal) {}
    void record(const LogRecord&, std::string_view line, const RecordOrigin&) override { write(line); }
    void otherLine(std::string_view line) override { write(line); }
    bool usesFields() const override { return false; }

private:
    void write(std::string_view line) {
        if (toTerminal_) {
            appendShown(out_.text(), line);
        } else {
            out_.text().append(line);
        }
        out_.text().push_back('\n');
        out_.lineDone();
    }
    OutputBuffer& out_;
    bool toTerminal_;
};

}  // namespace trelm
