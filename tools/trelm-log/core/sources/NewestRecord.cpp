/*
 * Finds the time of the first or the newest record of UTF-16 logs without reading more than
 * needed. Both searches pass raw bytes through a Utf16LineDecoder to a sink, which parses each
 * line and keeps one time. The first record is looked for in a single probe at the start of the
 * text, the newest in windows that grow back from the end.
 */
#include "sources/NewestRecord.h"

#include "logformat/LogRecord.h"
#include "ReaderConstants.h"
#include "sources/LogFile.h"
#include "sources/Utf16LineDecoder.h"

namespace trelm {
namespace {

// Keeps the time of the last record among the lines it is given, after the
// first one, which may be the end of a line that began before the window.
class LastRecordSink final : public LineSink {
public:
    // A window that starts at the text's start has a whole first line, which must count, or a log
    // of one record would seem empty.
    explicit LastRecordSink(bool wholeFile) : skipFirst_(!wholeFile) {}
    void line(std::string_view utf8) override {
        if (skipFirst_) {
            skipFirst_ = false;
            return;
        }
        // Each later record overwrites the time; lines that do not parse leave it as it is.
        if (parseRecord(utf8, record_)) {
            found_ = true;
            time_ = record_.time;
        }
    }
    bool found() const { return found_; }
    LogTime time() const { return time_; }

private:
    bool skipFirst_;
    bool found_ = false;
    LogTime time_ = 0;
    LogRecord record_;
};

bool newestInFile(const LogSource& source, LogTime& time) {
    const MarkCheck check = checkMark(source.path);
    if (!check.isLog()) {
        return false;
    }
    std::uint64_t size = 0;
    if (!fileSize(source.path, size)) {
        return false;
    }
    const std::uint64_t first = check.textStart;
    for (std::uint64_t window = kNewestRecordProbeBytes;; window *= 4) {
        // Windows start on a code unit: an even offset, as the mark is two bytes.
        std::uint64_t start = size > first + window ? size - window : first;
        // With text from 2, a size of 1001 and a window of 100, start is 901, which is 899 past
        // the text, so it moves back to 900.
        start -= (start - first) % 2;
        // Each window is read again through to the end, so it needs a fresh sink and decoder.
        LastRecordSink sink(start == first);
        Utf16LineDecoder decoder(sink);
        std::uint64_t end = 0;
        if (!readFrom(
                source.path, start, [&](const unsigned char* data, std::size_t n) { decoder.feed(data, n); }, end)) {
            return false;
        }
        // Hands over a last line that has no line end yet; it may be the newest record.
        decoder.finish();
        if (sink.found()) {
            time = sink.time();
            return true;
        }
        // The window already covered all the text, so a larger one would find nothing more.
        if (start == first) {
            return false;
        }
    }
}

class FirstRecordSink final : public LineSink {
public:
    void line(std::string_view utf8) override {
        if (!found_ && parseRecord(utf8, record_)) {
            found_ = true;
            time_ = record_.time;
        }
    }
    bool found_ = false;
    LogTime time_ = 0;

private:
    LogRecord record_;
};

}  // namespace

bool findFirstRecordTime(const std::filesystem::path& path, LogTime& time) {
    const MarkCheck check = checkMark(path);
    std::string bytes;
    if (!check.isLog() || !readBytes(path, check.textStart, kFirstRecordProbeBytes, bytes)) {
        return false;
    }
    FirstRecordSink sink;
    Utf16LineDecoder decoder(sink);
    decoder.feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    // The decoder is not finished, so a line the probe cuts off is not normally taken for a whole
    // one.
    if (sink.found_) {
        time = sink.time_;
    }
    return sink.found_;
}

bool findNewestRecordTime(const std::vector<LogSource>& files, LogTime& time) {
    // The first hit from the back wins, without comparing times, so the result depends on the
    // files being in order.
    for (auto file = files.rbegin(); file != files.rend(); ++file) {
        if (newestInFile(*file, time)) {
            return true;
        }
    }
    return false;
}

}  // namespace trelm
