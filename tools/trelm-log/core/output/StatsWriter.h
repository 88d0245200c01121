#pragma once

#include "Console.h"
#include "logformat/LogLevels.h"
#include "records/MessageKinds.h"
#include "records/ProcessInstances.h"
#include "RecordSink.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace trelm {

// --stats: counts instead of lines, written when all input is read. Memory
// grows with the number of minutes that have records, not with the number of
// records: at most kProcessLimit processes are named, each by at most
// kShownIdBytes of its id (cut at a whole character, and said), and the
// records of further processes are counted together.
class StatsWriter final : public RecordSink {
public:
    // `instances` numbers the processes from every record read (LineProcessor);
    // where several machines are read, a process is named with its machine.
    StatsWriter(OutputBuffer& out, const ProcessInstances& instances) : out_(out), instances_(instances) {}
    void record(const LogRecord& record, std::string_view line, const RecordOrigin& origin) override;
    void otherLine(std::string_view line) override;
    void finished() override;

private:
    static constexpr std::size_t kLevels = sizeof kLevelNames / sizeof kLevelNames[0];
    static constexpr std::size_t kProcessLimit = 1000;
    static constexpr std::size_t kShownIdBytes = 64;
    struct ProcessCount {
        std::uint64_t records = 0;
        std::size_t longestId = 0;  // bytes of the longest id counted here, when it was cut
    };
    using LevelCounts = std::array<std::uint64_t, kLevels>;

    void writeLevels(std::string& out) const;
    void writeProcesses(std::string& out) const;
    void writeMinutes(std::string& out) const;
    void writeInstances(std::string& out) const;

    OutputBuffer& out_;
    std::uint64_t records_ = 0;
    std::uint64_t otherLines_ = 0;
    LevelCounts byLevel_{};
    std::map<std::string, ProcessCount> byProcess_;
    std::uint64_t furtherProcessRecords_ = 0;
    std::map<LogTime, LevelCounts> byMinute_;
    LogTime first_ = 0;
    LogTime last_ = 0;
    MessageKinds kinds_;
    const ProcessInstances& instances_;
    std::string key_;  // a process as counted: machine, pid and instance
};

}  // namespace trelm
