/*
 * Gathers counts while the records stream by and turns them into a text report at the end. Each
 * record updates the level, process and minute counters and the message kinds; lines that are not
 * records only raise a counter. Nothing reaches the output before finished(), which runs the
 * section writers one after another over the gathered state. The numbering of reused process ids
 * is only read here, from the record's origin and from the shared ProcessInstances.
 */
#include "output/StatsWriter.h"

#include "output/KindsReport.h"
#include "ReaderConstants.h"
#include "TerminalText.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace trelm {
namespace {

// The bar of the busiest minute has exactly this many marks; the others are scaled to it.
constexpr std::size_t kChartWidth = 50;
// Silent stretches longer than this are shown as one line.
constexpr LogTime kLongestShownGapMinutes = 2;

// The result is cut to 127 characters, so only numbers and short fixed texts go through here, and
// text from the log is appended to `out` directly. A format without %s ignores `text`.
void appendf(std::string& out, const char* format, unsigned long long value, const char* text = "") {
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, value, text);
    out.append(buffer);
}

// Scales a count to the chart, rounding up so that even one record leaves a mark: 1 of 1000 gives
// (50 + 999) / 1000 = 1, and 1000 of 1000 gives 50. The check for zero also keeps the division
// from a zero divisor.
std::size_t marks(std::uint64_t count, std::uint64_t largest) {
    if (count == 0 || largest == 0) {
        return 0;
    }
    return static_cast<std::size_t>((count * kChartWidth + largest - 1) / largest);
}

}  // namespace

void StatsWriter::record(const LogRecord& record, std::string_view, const RecordOrigin& origin) {
    // Records need not come in order of time, so both ends are compared for each one. The initial
    // 0 is no real time: the test of `records_` makes the first record set both, which is why the
    // counter is raised only after the two checks.
    if (records_ == 0 || record.time < first_) {
        first_ = record.time;
    }
    if (records_ == 0 || record.time > last_) {
        last_ = record.time;
    }
    ++records_;
    const std::size_t level = levelIndex(record.level);
    ++byLevel_[level];
    const std::string_view pid = record.fields[kContext1];
    // One pid of two machines, or of two processes one after another, is two processes.
    key_.clear();
    if (instances_.severalMachines()) {
        key_.append(origin.machine).push_back(' ');
    }
    // The id is measured without the machine's name before it, so that its length can be compared
    // with that of the whole pid below.
    const std::size_t idStart = key_.size();
    key_.append(pid.substr(0, cutAtCharacter(pid, kShownIdBytes)));
    const std::size_t idBytes = key_.size() - idStart;
    // A first instance keeps the bare id; a second one is counted as "1234#2".
    if (origin.instance > 1) {
        key_.append("#").append(std::to_string(origin.instance));
    }
    const std::string& key = key_;
    auto found = byProcess_.find(key);
    if (found == byProcess_.end()) {
        // Once the limit is reached, processes already named go on being counted under their
        // names; only records of new ones fall into the common count.
        if (byProcess_.size() >= kProcessLimit) {
            ++furtherProcessRecords_;
            found = byProcess_.end();
        } else {
            found = byProcess_.emplace(key, ProcessCount{}).first;
        }
    }
    if (found != byProcess_.end()) {
        ++found->second.records;
        // Set only when the id was cut, so 0 means that the shown id is whole. Long ids that agree
        // in the kept part share one entry, which remembers the longest of them.
        if (idBytes < pid.size() && pid.size() > found->second.longestId) {
            found->second.longestId = pid.size();
        }
    }
    // Rounds down to the full minute, for a negative time too, where a plain remainder would round
    // towards zero. With 60000 ms to a minute, 125000 becomes 120000 and -1 becomes -60000.
    const LogTime minute = record.time - (record.time % kMsPerMinute + kMsPerMinute) % kMsPerMinute;
    ++byMinute_[minute][level];
    kinds_.add(record, origin, instances_.severalMachines());
}

void StatsWriter::otherLine(std::string_view) { ++otherLines_; }

void StatsWriter::writeLevels(std::string& out) const {
    out.append("\nrecords by level\n");
    for (std::size_t level = 0; level < kLevels; ++level) {
        if (byLevel_[level] != 0) {
            // The name is copied into a string because %s needs a terminating zero, which a view
            // does not promise. The temporary lives until the call returns.
            appendf(out, "  %12llu  %s\n", byLevel_[level], std::string(kLevelNames[level].name).c_str());
        }
    }
}

void StatsWriter::writeProcesses(std::string& out) const {
    out.append("\nrecords by process\n");
    // The map is ordered by key, so its entries are copied to be sorted by count. The stable sort
    // leaves processes with equal counts in key order, which keeps the report the same from run to
    // run.
    std::vector<std::pair<std::string, ProcessCount>> processes(byProcess_.begin(), byProcess_.end());
    std::stable_sort(processes.begin(), processes.end(),
                     [](const auto& a, const auto& b) { return a.second.records > b.second.records; });
    for (const auto& [id, count] : processes) {
        appendf(out, "  %12llu  ", count.records);
        if (id.empty()) {
            out.append("(none)");
        }
        appendShown(out, id);
        if (count.longestId != 0) {
            out.append("... (cut from ").append(std::to_string(count.longestId)).append(" bytes)");
        }
        out.push_back('\n');
    }
    if (furtherProcessRecords_ != 0) {
        appendf(out, "  %12llu  ", furtherProcessRecords_);
        out.append("(the processes after the first ").append(std::to_string(kProcessLimit)).append(")\n");
    }
}

void StatsWriter::writeMinutes(std::string& out) const {
    const std::size_t warn = levelIndex(kLevelWarn);
    const std::size_t error = levelIndex(kLevelError);
    const std::size_t fatal = levelIndex(60);
    // A first pass finds the busiest minute, since the scale of the bars must be known before the
    // first one is drawn.
    std::uint64_t largest = 0;
    for (const auto& minute : byMinute_) {
        std::uint64_t total = 0;
        for (auto count : minute.second) total += count;
        largest = std::max(largest, total);
    }
    out.append("\nrecords per minute (E: ERROR or FATAL, W: WARN, =: the rest)\n");
    out.append("  minute            total   WARN  ERROR\n");
    LogTime previous = 0;
    bool any = false;
    for (const auto& [minute, counts] : byMinute_) {
        if (any) {
            // Whole minutes between two that have records: from 10:00 to 10:03 there are 3 - 1 =
            // 2, written as two lines of zeros, while from 10:00 to 10:04 there are 3, written as
            // one summary line. `any` skips this for the first minute, which has no predecessor.
            const LogTime silent = (minute - previous) / kMsPerMinute - 1;
            if (silent > kLongestShownGapMinutes) {
                appendf(out, "  %14llu minutes without records\n", static_cast<unsigned long long>(silent));
            } else {
                for (LogTime gap = 1; gap <= silent; ++gap) {
                    out.append("  ").append(formatMinute(previous + gap * kMsPerMinute)).append("        0      0      0\n");
                }
            }
        }
        any = true;
        previous = minute;
        std::uint64_t total = 0;
        for (auto count : counts) total += count;
        const std::uint64_t errors = counts[error] + counts[fatal];
        out.append("  ").append(formatMinute(minute));
        appendf(out, " %8llu", total);
        appendf(out, " %6llu", counts[warn]);
        appendf(out, " %6llu  ", errors);
        // Each part ends where its running total ends, so the parts together
        // are exactly as long as the bar of the total and never outgrow the
        // chart, whichever way each part would round on its own.
        const std::size_t errorMarks = marks(errors, largest);
        // No subtraction here can go below zero, because marks() never shrinks as its count grows.
        // With 1 error, 1 warning and 1 other record where the largest total is 3, the running
        // ends are 17, 34 and 50, giving 17 E, 17 W and 16 =; rounded singly they would be 51.
        const std::size_t warnMarks = marks(errors + counts[warn], largest) - errorMarks;
        const std::size_t allMarks = marks(total, largest);
        out.append(errorMarks, 'E').append(warnMarks, 'W').append(allMarks - errorMarks - warnMarks, '=');
        out.push_back('\n');
    }
}

void StatsWriter::writeInstances(std::string& out) const {
    const auto reused = instances_.reused();
    if (!reused.empty()) {
        out.append("\nprocess ids that were several processes (the id was another process's thread id in between, "
                   "or another DLL version)\n");
        out.append("  process             records  first                  last                   version\n");
        for (const auto& [pid, spans] : reused) {
            for (const auto& span : spans) {
                std::string label = instanceLabel(shown(pid), span.instance);
                // Pads the label to 18 bytes but never cuts it: a longer one pushes the rest of
                // its line to the right.
                label.resize(std::max<std::size_t>(label.size(), 18), ' ');
                out.append("  ").append(label);
                appendf(out, " %8llu", span.records);
                out.append("  ").append(formatTimestamp(span.first)).append("  ").append(formatTimestamp(span.last));
                out.append("  ").append(shown(span.version)).append("\n");
            }
        }
    }
    if (!instances_.versions().empty()) {
        out.append("\nDLL versions seen (Build Version banners)\n");
        for (const auto& [version, seen] : instances_.versions()) {
            out.append("  ").append(shown(version));
            appendf(out, "  %llu banners, ", seen.banners);
            // A "+" and the closing dots say that the listed processes are not all of them; the
            // singular is used only when exactly one is known and no more were seen.
            out.append(std::to_string(seen.processes.size())).append(seen.moreProcesses ? "+" : "")
                .append(seen.processes.size() == 1 && !seen.moreProcesses ? " process: " : " processes: ");
            for (std::size_t i = 0; i < seen.processes.size(); ++i) {
                out.append(i == 0 ? "" : ", ").append(shown(seen.processes[i]));
            }
            out.append(seen.moreProcesses ? ", ...\n" : "\n");
        }
    }
}

void StatsWriter::finished() {
    std::string& out = out_.text();
    appendf(out, "records           %llu\n", records_);
    appendf(out, "not records       %llu\n", otherLines_);
    // Without records the two times were never set and there is nothing to chart, so the report
    // ends after the two counts.
    if (records_ != 0) {
        out.append("first             ").append(formatTimestamp(first_)).append("\n");
        out.append("last              ").append(formatTimestamp(last_)).append("\n");
        writeLevels(out);
        writeProcesses(out);
        writeInstances(out);
        writeMinutes(out);
        out.push_back('\n');
        appendKindsText(kinds_, kStatsKinds, out);
    }
    out_.lineDone();
}

}  // namespace trelm
