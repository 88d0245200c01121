#pragma once

#include "Console.h"
#include "MessageKinds.h"
#include "logformat/LogLevels.h"
#include "RecordWriter.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace trelm {

// --stats: counts instead of lines, written when all input is read. Memory
// grows with the number of processes and of minutes that have records, not
// with the number of records.
class StatsWriter final : public RecordWriter {
public:
    explicit StatsWriter(OutputBuffer& out) : out_(out) {}
    void record(const LogRecord& record, std::string_view line) override;
    void otherLine(std::string_view line) override;
    void finished() override;

private:
    static constexpr std::size_t kLevels = sizeof kLevelNames / sizeof kLevelNames[0];
    using LevelCounts = std::array<std::uint64_t, kLevels>;

    void writeLevels(std::string& out) const;
    void writeProcesses(std::string& out) const;
    void writeMinutes(std::string& out) const;

    OutputBuffer& out_;
    std::uint64_t records_ = 0;
    std::uint64_t otherLines_ = 0;
    LevelCounts byLevel_{};
    std::map<std::string, std::uint64_t> byProcess_;
    std::map<LogTime, LevelCounts> byMinute_;
    LogTime first_ = 0;
    LogTime last_ = 0;
    MessageKinds kinds_;
};

}  // namespace trelm
