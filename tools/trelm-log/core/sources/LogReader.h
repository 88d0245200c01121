#pragma once

#include "Console.h"
#include "ReaderConstants.h"
#include "RecordSink.h"
#include "sources/LogFile.h"
#include "sources/LogSources.h"
#include "sources/Utf16LineDecoder.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace trelm {

// Feeds files into one decoder, tells the output form which file the lines
// come from, and reports files it cannot use, once each. A file is read a
// block at a time (openFile, then readBlock until it says the end), so that
// several machines' files can be read side by side, or whole.
class LogReader {
public:
    LogReader(LineSink& lines, RecordSink& writer, OutputBuffer& out, Console& console)
        : decoder_(lines), lines_(lines), writer_(writer), out_(out), console_(console) {}

    // Opens a file (standard input for "-") to be read from its start, or
    // from `startAt` on; false when there is nothing to read in it (a
    // missing, empty, foreign or unreadable file, said as such).
    bool openFile(const LogSource& source);
    // Reads the next block of the file opened; false once it is read to its
    // end, where a last line without its line end is given out (unless it
    // runs on in the next file).
    bool readBlock();
    // Reads a whole file.
    void readWholeFile(const LogSource& source);
    // Reads a UTF-16LE file from `offset` to its present end, holding back a
    // last line without its line end. False when it cannot be read.
    bool readOn(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t& end);
    // Says which file the following lines come from.
    void enterFile(const std::filesystem::path& path);
    void enterFile(const LogSource& source);
    // A file that is not a UTF-16LE log: named once, skipped.
    void skipForeign(const std::filesystem::path& path, const MarkCheck& check);

    bool isOpen() const { return in_ != nullptr; }
    // The bytes each readBlock() decodes (kReadBlockBytes unless said); the
    // file is read at least kReadBlockBytes at a time all the same.
    void setBlockBytes(std::size_t bytes) { blockBytes_ = bytes; }
    Utf16LineDecoder& decoder() { return decoder_; }
    OutputBuffer& output() { return out_; }
    void warn(const std::string& message, int exitCode);
    int exitCode() const { return exitCode_; }

private:
    enum class Text { kNone, kUtf16, kUtf8 };
    bool openText(const LogSource& source);
    // The lines of a log saved again as UTF-8, from a block.
    // The bytes it took: fewer where a line begins in UTF-16LE.
    std::size_t splitUtf8(const unsigned char* data, std::size_t size);
    void endFile();

    Utf16LineDecoder decoder_;
    LineSink& lines_;
    RecordSink& writer_;
    OutputBuffer& out_;
    Console& console_;
    int exitCode_ = 0;

    // The file being read.
    Text text_ = Text::kNone;
    std::unique_ptr<std::ifstream> file_;
    std::unique_ptr<std::istream> stream_;
    std::istream* in_ = nullptr;
    std::string shownName_;
    bool runsOn_ = false;       // its last line goes on in the next file
    bool joinNext_ = false;     // the file before ran on into this one
    std::string head_;          // bytes read to tell its text, not yet decoded
    std::string utf8Pending_;   // a UTF-8 line begun
    bool utf8Cr_ = false;       // the UTF-8 text ended with CR: an LF right after belongs to it
    bool utf8AtLineStart_ = false;
    std::vector<char> buffer_;
    std::size_t blockBytes_ = kReadBlockBytes;
    // What the last read got, from `bufferedAt_` on not yet decoded, and how
    // it ended: a block shorter than blockBytes_ (or none) is the file's last.
    std::size_t buffered_ = 0;
    std::size_t bufferedAt_ = 0;
    enum class ReadEnd { kMore, kEnd, kFailed };
    ReadEnd readEnd_ = ReadEnd::kMore;
};

}  // namespace trelm
