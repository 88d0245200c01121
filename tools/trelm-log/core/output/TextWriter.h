#pragma once

#include "Console.h"
#include "RecordSink.h"

#include <array>
#include <string>

namespace trelm {

// The default output: time, level, process and thread id, tag, channel,
// component and the two further texts in columns, then the message. Each
// column is as wide as its widest value so far (up to a limit), so lines
// stay aligned while the output streams; empty columns take no room.
// With colour, each line takes the colour of its level. The log's own
// controls are shown as text (TerminalText.h), never sent to the terminal.
class TextWriter final : public RecordSink {
public:
    // With `machines`, each line begins with its machine's name in a column
    // of its own (several machines read at once).
    TextWriter(OutputBuffer& out, bool colour, bool machines = false)
        : out_(out), colour_(colour), machines_(machines) {}
    void record(const LogRecord& record, std::string_view line, const RecordOrigin& origin) override;
    void otherLine(std::string_view line) override;

private:
    static constexpr std::size_t kColumnLimit = 24;
    // The columns after time and level, in output order, as fields.
    static constexpr std::array<Field, 7> kColumns = {kContext1, kThreadId, kContext2, kContext3,
                                                      kContext4, kContext5, kContext6};
    // Widths the columns start with, so that the usual ids, the tag and the
    // system's channel names line up from the first line on; the two further
    // texts are mostly empty and take room only once one is not.
    static constexpr std::array<std::size_t, kColumns.size()> kStartWidths = {5, 5, 3, 21, 21, 0, 0};

    OutputBuffer& out_;
    bool colour_;
    bool machines_;
    std::size_t machineWidth_ = 0;
    std::string_view machine_;  // the last record's machine (it lives as long as the run)
    std::string machineShown_;
    std::size_t machineShownWidth_ = 0;
    std::string pid_;  // the pid with its instance, "32#2"
    std::array<std::size_t, kColumns.size()> widths_ = kStartWidths;
    std::string field_;  // the column being written, as shown
};

}  // namespace trelm
