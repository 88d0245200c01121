// libFuzzer's entry point over what the reader does with a customer's log:
// the UTF-16LE decoder, the record grammar, the filters with a regular
// expression, and every output form, the page's data among them. The first
// byte says how many of the next bytes are a --grep pattern (compiled with
// and without -i); the rest is the log's bytes.
#include "app/LineProcessor.h"
#include "app/MergedTimeline.h"
#include "Console.h"
#include "filters/Pattern.h"
#include "filters/RecordFilter.h"
#include "filters/TimeArguments.h"
#include "output/JsonWriter.h"
#include "output/RawWriter.h"
#include "output/ShellQuote.h"
#include "output/StatsWriter.h"
#include "output/TextWriter.h"
#include "pagedata/HtmlWriter.h"
#include "records/MessageMask.h"
#include "sources/Utf16LineDecoder.h"
#include "TerminalText.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

namespace {

class NullConsole final : public trelm::Console {
public:
    void writeOut(std::string_view) override {}
    void writeError(std::string_view) override {}
};

// Every output form at once, from one stream of lines.
class AllForms final : public trelm::RecordSink {
public:
    AllForms(trelm::OutputBuffer& out, const trelm::ProcessInstances& instances)
        : text_(out, true, true), json_(out), raw_(out, true), stats_(out, instances),
          page_(out, "trelm-log --html -", instances, 50, 4096) {}
    void record(const trelm::LogRecord& record, std::string_view line, const trelm::RecordOrigin& origin) override {
        for (auto* writer : all()) writer->record(record, line, origin);
    }
    void otherLine(std::string_view line) override {
        for (auto* writer : all()) writer->otherLine(line);
    }
    void fileChanged(std::string_view name) override {
        for (auto* writer : all()) writer->fileChanged(name);
    }
    void filteredOut(bool isRecord) override { page_.filteredOut(isRecord); }
    void finished() override {
        for (auto* writer : all()) writer->finished();
    }

private:
    std::vector<trelm::RecordSink*> all() { return {&text_, &json_, &raw_, &stats_, &page_}; }
    trelm::TextWriter text_;
    trelm::JsonWriter json_;
    trelm::RawWriter raw_;
    trelm::StatsWriter stats_;
    trelm::HtmlWriter page_;
};

void readLog(const std::uint8_t* data, std::size_t size, const trelm::RecordFilter& filter) {
    NullConsole console;
    trelm::OutputBuffer out(console);
    trelm::ProcessInstances instances(true);
    AllForms forms(out, instances);
    trelm::LineProcessor lines(filter, forms, &instances, "PC-1");
    trelm::Utf16LineDecoder decoder(lines);
    forms.fileChanged("Trelm.log");
    // In two blocks, so that a code unit or a line may be split between them.
    const std::size_t half = size / 2 + (size > 2 ? data[0] % 3 : 0);
    decoder.feed(data, half < size ? half : size);
    if (half < size) decoder.feed(data + half, size - half);
    decoder.finish();
    forms.finished();
}

// The input as two machines' logs (its halves, the second also behind a
// backup that is its start, so that it is a pending slice), read as files
// are: the start of each file told, its sections, the slice, the timeline.
void readAsMachines(const std::uint8_t* data, std::size_t size) {
    // A folder of this run's own, removed when the run ends.
    struct Folder {
        Folder() {
            std::error_code error;
            path = std::filesystem::temp_directory_path(error) /
                   ("trelm-log-fuzz-" + std::to_string(static_cast<unsigned long>(::getpid())));
            std::filesystem::create_directories(path / "PC-1", error);
            std::filesystem::create_directories(path / "PC-2", error);
        }
        ~Folder() {
            std::error_code error;
            std::filesystem::remove_all(path, error);
        }
        std::filesystem::path path;
    };
    static const Folder made;
    const std::filesystem::path& folder = made.path;
    const std::size_t half = size / 2;
    const auto write = [](const std::filesystem::path& path, const std::uint8_t* bytes, std::size_t count) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
    };
    write(folder / "PC-1" / "Trelm.log", data, half);
    write(folder / "PC-2" / "Trelm.log", data + half, size - half);
    write(folder / "PC-2" / "Trelm 12-22-2026 09-00-00.log", data + half, (size - half) / 2);
    trelm::SourceList sources;
    trelm::SourceError error;
    if (!trelm::resolveSources({folder.u8string()}, ".", sources, error)) {
        return;
    }
    NullConsole console;
    trelm::OutputBuffer out(console);
    trelm::ProcessInstances instances(true);
    AllForms forms(out, instances);
    trelm::RecordFilter filter;
    trelm::MergedTimeline timeline(sources, filter, instances, true, {{"PC-2", -1000}}, forms, out, console);
    timeline.run();
    forms.finished();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t patternBytes = std::min<std::size_t>(data[0] % 48, size - 1);
    const std::string pattern(reinterpret_cast<const char*>(data + 1), patternBytes);
    const std::uint8_t* log = data + 1 + patternBytes;
    const std::size_t logSize = size - 1 - patternBytes;

    trelm::RecordFilter filter;
    for (int run = 0; run < 3; ++run) {
        filter = trelm::RecordFilter();
        // --grep, --grep -i and --exclude, each as a regular expression.
        (run < 2 ? filter.grep : filter.exclude).push_back(pattern);
        filter.ignoreCase = run == 1;
        filter.regex = true;
        std::string message;
        if (!trelm::compilePatterns(filter, message)) {
            filter = trelm::RecordFilter();
        }
        readLog(log, logSize, filter);
    }
    readAsMachines(log, logSize);
    // The texts the reader makes of a name or an argument.
    const std::string_view text(reinterpret_cast<const char*>(log), logSize);
    (void)trelm::shown(text);
    (void)trelm::quoteArgument(text, trelm::Shell::kPosix);
    (void)trelm::quoteArgument(text, trelm::Shell::kCmd);
    (void)trelm::maskMessage(text);
    trelm::ReaderTime time;
    std::string why;
    (void)trelm::parseReaderTime(text, time, why);
    return 0;
}
