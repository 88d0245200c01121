#pragma once

#include "Console.h"
#include "LogFile.h"
#include "LogSources.h"
#include "RecordSink.h"
#include "Utf16LineDecoder.h"

#include <string>

namespace trelm {

// Feeds files into one decoder, tells the output form which file the lines
// come from, and reports files it cannot use, once each.
class LogReader {
public:
    LogReader(LineSink& lines, RecordSink& writer, OutputBuffer& out, Console& console)
        : decoder_(lines), lines_(lines), writer_(writer), out_(out), console_(console) {}

    // Reads a whole file; a last line without its line end is given out at the end.
    void readWholeFile(const LogSource& source);
    // Reads a UTF-16LE file from `offset` to its present end, holding back a
    // last line without its line end. False when it cannot be read.
    bool readOn(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t& end);
    // Says which file the following lines come from.
    void enterFile(const std::filesystem::path& path);
    void enterFile(const LogSource& source);
    // A file that is not a UTF-16LE log: named once, skipped.
    void skipForeign(const std::filesystem::path& path, const MarkCheck& check);

    Utf16LineDecoder& decoder() { return decoder_; }
    OutputBuffer& output() { return out_; }
    void warn(const std::string& message, int exitCode);
    int exitCode() const { return exitCode_; }

private:
    // A log saved again as UTF-8 (by an editor, say), with or without its
    // mark, that begins with a record: read as it is, line by line. False
    // (nothing read) for anything else.
    bool readUtf8(const LogSource& source);

    Utf16LineDecoder decoder_;
    LineSink& lines_;
    std::string group_;
    RecordSink& writer_;
    OutputBuffer& out_;
    Console& console_;
    int exitCode_ = 0;
};

}  // namespace trelm
