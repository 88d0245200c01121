#pragma once

#include "app/LineProcessor.h"
#include "Console.h"
#include "filters/RecordFilter.h"
#include "ReaderConstants.h"
#include "records/HeldLine.h"
#include "records/ProcessInstances.h"
#include "records/TimestampCache.h"
#include "RecordSink.h"
#include "sources/LogReader.h"
#include "sources/LogSources.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace trelm {

// The lines one machine's pipeline let through, held until the timeline
// takes them: each with its time (a line that is not a record takes the
// time of the record before it) and its file. With `reorder`, a file's
// records are put in time order within kReorderWindowMs as ReorderWriter
// does, and a line is ready only once one that much newer has come.
class HeldLines final : public RecordSink {
public:
    HeldLines(RecordSink& out, bool reorder) : out_(out), reorder_(reorder) {}
    void record(const LogRecord& record, std::string_view line, const RecordOrigin& origin) override;
    void otherLine(std::string_view line) override;
    void fileChanged(std::string_view name) override;
    void filteredOut(bool isRecord) override { out_.filteredOut(isRecord); }
    void problem(std::string_view message) override { out_.problem(message); }
    // A form that shows lines as they stand (--raw) gets them unsplit; their
    // place in the timeline is then told by their timestamps alone.
    bool usesFields() const override { return out_.usesFields(); }

    bool empty() const { return held_.empty(); }
    // Whether the oldest line may be handed on: nothing older can still come.
    bool frontReady() const {
        if (held_.empty()) {
            return false;
        }
        const HeldLine& front = held_.front();
        return !reorder_ || ended_ || front.file != file_ || front.time < newest_ - kReorderWindowMs ||
               held_.size() > kReorderHeldLimit;
    }
    // The machine's files are read to their end: every line is ready.
    void end() { ended_ = true; }
    LogTime frontTime() const { return held_.front().time; }
    std::size_t frontFile() const { return held_.front().file; }
    const std::string& fileName(std::size_t file) const { return files_[file]; }
    // Hands the oldest line on to `out`.
    void handOnFront(RecordSink& out) { held_.handOnFront(out, record_); }

private:
    void add(std::string_view line, const LogRecord* record, LogTime time, const RecordOrigin& origin);

    RecordSink& out_;
    bool reorder_;
    bool ended_ = false;
    LogTime newest_ = kEarliestTime;
    HeldLineQueue held_;
    std::vector<std::string> files_;
    std::size_t file_ = 0;
    LogTime lastTime_ = kEarliestTime;
    TimestampCache timestamps_;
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
        LineProcessor lines;
        LogReader reader;
    };
    // Reads on until the machine holds a line; false once it has none left.
    bool fill(Machine& machine);

    RecordSink& out_;
    std::vector<std::unique_ptr<Machine>> machines_;
};

}  // namespace trelm
