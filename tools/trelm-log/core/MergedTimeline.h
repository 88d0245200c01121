#pragma once

#include "Console.h"
#include "LineProcessor.h"
#include "LogReader.h"
#include "LogSources.h"
#include "ProcessInstances.h"
#include "ReaderConstants.h"
#include "RecordFilter.h"
#include "RecordSink.h"
#include "ReorderWriter.h"

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace trelm {

// The lines one machine's pipeline let through, held until the timeline
// takes them: each with its time (a line that is not a record takes the
// time of the record before it) and its file.
class HeldLines final : public RecordSink {
public:
    explicit HeldLines(RecordSink& out) : out_(out) {}
    void record(const LogRecord& record, std::string_view line, const RecordOrigin& origin) override;
    void otherLine(std::string_view line) override;
    void fileChanged(std::string_view name) override;
    void filteredOut(bool isRecord) override { out_.filteredOut(isRecord); }
    void problem(std::string_view message) override { out_.problem(message); }

    bool empty() const { return held_.empty(); }
    LogTime frontTime() const { return held_.front().time; }
    std::size_t frontFile() const { return held_.front().file; }
    const std::string& fileName(std::size_t file) const { return files_[file]; }
    // Hands the oldest line on to `out`.
    void handOnFront(RecordSink& out);

private:
    struct Held {
        std::string line;
        bool isRecord = false;
        LogTime time = 0;
        int level = 0;
        RecordOrigin origin;
        std::size_t file = 0;
        std::array<std::pair<std::uint32_t, std::uint32_t>, kFieldCount> fields{};
    };
    Held& add(std::string_view line);

    RecordSink& out_;
    std::deque<Held> held_;
    std::vector<std::string> spare_;
    std::vector<std::string> files_;
    std::size_t file_ = 0;
    LogTime lastTime_ = kEarliestTime;
    LogRecord record_;
};

// Several machines' logs as one timeline: each machine's files are read in
// their own order, a block at a time, through a pipeline of its own (the
// instances numbered and the filters applied there), and their records are
// handed on by time, the oldest first, each machine's clock as it is (or as
// --shift moves it). Memory holds a block and the reorder window per
// machine, never a log.
class MergedTimeline {
public:
    struct Shift {
        std::string machine;
        LogTime offset = 0;
    };
    MergedTimeline(const SourceList& sources, const RecordFilter& filter, ProcessInstances& instances,
                   bool reorder, const std::vector<Shift>& shifts, RecordSink& out, OutputBuffer& buffer,
                   Console& console);
    // Reads every machine's files to their end.
    void run();
    int exitCode() const;

private:
    struct Machine {
        Machine(std::string name, const RecordFilter& filter, ProcessInstances& instances, bool reorder,
                RecordSink& out, OutputBuffer& buffer, Console& console);
        std::string name;
        std::vector<LogSource> files;
        std::size_t next = 0;
        LogTime shift = 0;
        bool ended = false;
        HeldLines held;
        std::unique_ptr<ReorderWriter> reorder;
        RecordSink& front;
        LineProcessor lines;
        LogReader reader;
    };
    // Reads on until the machine holds a line; false once it has none left.
    bool fill(Machine& machine);

    RecordSink& out_;
    std::vector<std::unique_ptr<Machine>> machines_;
};

}  // namespace trelm
