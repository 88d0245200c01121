// What the --html page is made of: bins, lanes, the table's bound and the
// log's own events, from small fixture logs read the way the program reads them.
#include "app/LineProcessor.h"
#include "logformat/LogLevels.h"
#include "pagedata/HtmlWriter.h"
#include "pagedata/TimeBins.h"
#include "sources/LogReader.h"
#include "sources/LogSources.h"
#include "StandardFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <memory>

namespace {

using namespace trelm_test;
using trelm::LogTime;

// Keeps what the writer puts out in memory, where PageRun::rows() later cuts the table out of it,
// and drops error messages.
class NullConsole final : public trelm::Console {
public:
    void writeOut(std::string_view utf8) override { out.append(utf8); }
    void writeError(std::string_view) override {}
    std::string out;
};

// Reads `folder` into an HtmlWriter with the given table bounds.
struct PageRun {
    trelm::ProcessInstances instances;
    // The whole run happens in the constructor: find the sources, read them through the processor
    // into the writer, and finish the page. Afterwards data() and table() answer from the writer's
    // own state, while rows() parses the HTML it produced, so a test can compare the two.
    explicit PageRun(const std::filesystem::path& folder, std::size_t rows = trelm::kTableRowLimit,
                     std::size_t bytes = trelm::kTableByteLimit) {
        trelm::SourceList sources;
        trelm::SourceError error;
        EXPECT_TRUE(trelm::resolveSources({folder.u8string()}, ".", sources, error));
        {
            // The buffer and the reader end with this block; the writer is a member and stays, so
            // that tests can still ask for its data and table.
            trelm::OutputBuffer out(console);
            writer = std::make_unique<trelm::HtmlWriter>(out, "trelm-log --html -", instances, rows, bytes);
            trelm::LineProcessor lines(filter, *writer, &instances);
            trelm::LogReader reader(lines, *writer, out, console);
            // One reader and one processor take all the files in the order resolveSources gave
            // them, so what is known from one file can carry over into the next. finished() is
            // called once, after the last file.
            for (const auto& source : sources.files) {
                reader.readWholeFile(source);
            }
            writer->finished();
        }
    }
    const trelm::PageData& data() const { return writer->data(); }
    const trelm::PageTable& table() const { return writer->table(); }
    // The rows block of the page: its rows, one per line.
    std::vector<std::string> rows() const {
        // 18 is the length of the marker searched for, with its line break counted as one
        // character, so start is the first character of the first row.
        const std::size_t start = console.out.find("id=\"trelm-rows\">[\n") + 18;
        const std::size_t end = console.out.find("\n]</script>", start);
        std::vector<std::string> lines = linesOf(console.out.substr(start, end - start));
        for (auto& line : lines) {
            // Rows are separated by a comma at the line end. Without it every row ends in its own
            // bracket, and tests can match the tail of a row.
            if (!line.empty() && line.back() == ',') line.pop_back();
        }
        return lines;
    }

    NullConsole console;
    trelm::RecordFilter filter;
    std::unique_ptr<trelm::HtmlWriter> writer;
};

// The year is fixed at 2021 to match the standard fixture; the logs built with time() and line()
// are dated 2026 and are compared through timeFromParts instead.
LogTime at(int month, int day, int hour, int minute, int second = 0, int ms = 0) {
    return trelm::timeFromParts(2021, month, day, hour, minute, second, ms);
}

// The day is fixed and the milliseconds are padded to three digits: "09:00:01" with 37 gives
// "12/22/26 09:00:01:037".
std::string time(const char* hms, int ms = 0) {
    char text[32];
    std::snprintf(text, sizeof text, "12/22/26 %s:%03d", hms, ms);
    return text;
}

std::string line(const std::string& when, const char* level, const char* pid, const std::string& message,
                 const char* channel = "halvexEventDispatcher", const char* component = "") {
    RecordFields f;
    f.time = when;
    f.level = level;
    f.pid = pid;
    f.channel = channel;
    f.component = component;
    f.message = message;
    return recordLine(f);
}

// Adds up every level of every bin. A record belongs in exactly one bin, so the sum must equal the
// lane's record count; a record lost or doubled when bins are regrouped would show here.
std::uint64_t binnedTotal(const trelm::Lane& lane) {
    std::uint64_t total = 0;
    for (const auto& [bin, counts] : lane.bins.bins()) {
        for (auto n : counts.n) total += n;
    }
    return total;
}

TEST(PageBins, TheWidthIsTheNarrowestOfTheLadderThatFitsTheSpan) {
    struct Case {
        LogTime span;
        LogTime width;
    };
    // The spans run from zero to ten years. As an example, 24 hours at one minute per bin makes
    // 1441 bins with both ends counted, which fits the limit, while the next narrower width does
    // not.
    const std::vector<Case> cases = {
        {0, 10},
        {trelm::kMsPerSecond, 10},
        {60 * trelm::kMsPerSecond, 50},
        {10 * trelm::kMsPerMinute, 500},
        {60 * trelm::kMsPerMinute, 5 * trelm::kMsPerSecond},
        {24 * 60 * trelm::kMsPerMinute, trelm::kMsPerMinute},
        {7 * 24 * 60 * trelm::kMsPerMinute, 10 * trelm::kMsPerMinute},
        {3650LL * 24 * 60 * trelm::kMsPerMinute, 4 * 24 * 60 * trelm::kMsPerMinute},
    };
    for (const auto& c : cases) {
        trelm::BinGrid grid(trelm::kBinLimit);
        const LogTime start = at(12, 22, 9, 0);
        grid.take(start);
        grid.take(start + c.span);
        EXPECT_EQ(grid.width(), c.width) << c.span;
        // The 1 is added because the first and the last bin both count.
        EXPECT_LE(trelm::binOf(start + c.span, grid.width()) - trelm::binOf(start, grid.width()) + 1,
                  static_cast<LogTime>(trelm::kBinLimit));
    }
    // Each width divides the next, so regrouped bins are exactly what binning anew gives.
    for (LogTime width = trelm::kFirstBinWidth; width < 100LL * 24 * 3600 * 1000; width = trelm::nextBinWidth(width)) {
        EXPECT_EQ(trelm::nextBinWidth(width) % width, 0) << width;
    }
    // Bins round down, also below zero. Plain integer division rounds toward zero and would put -1
    // and 9 into the same bin 0, making that bin twice as wide as the others.
    EXPECT_EQ(trelm::binOf(-1, 10), -1);
    EXPECT_EQ(trelm::binOf(-10, 10), -1);
    EXPECT_EQ(trelm::binOf(9, 10), 0);
}

TEST(PageBins, BinsGrownOnTheWayHoldWhatBinningAtTheEndWould) {
    // Times out of order and widening the span several times on the way.
    TempFolder folder;
    std::vector<std::string> lines;
    const char* levels[] = {"INFO", "WARN", "ERROR", "TRACE"};
    // Seconds since midnight. The jumps to 300, 3601 and 86000 widen the span after earlier
    // records have been binned, and the smaller values in between arrive out of order.
    const int seconds[] = {5, 3, 17, 61, 2, 300, 299, 3601, 7, 86000, 42};
    for (std::size_t i = 0; i < std::size(seconds); ++i) {
        char hms[16];
        // 86000 becomes 23:53:20: 23 full hours, 1433 minutes modulo 60 is 53, and 20 seconds
        // remain.
        std::snprintf(hms, sizeof hms, "%02d:%02d:%02d", seconds[i] / 3600, seconds[i] / 60 % 60, seconds[i] % 60);
        lines.push_back(line(time(hms, static_cast<int>(i * 37)), levels[i % 4], i % 2 ? "7" : "8", "m"));
    }
    writeFile(folder / "Trelm.log", logBytes(lines));
    PageRun run(folder.path());
    const trelm::PageData& data = run.data();
    const LogTime width = data.grid().width();
    EXPECT_EQ(width, trelm::kMsPerMinute);  // a day's span
    // The reference result: each line is parsed again and binned directly at the final width, so
    // no regrouping is involved. The key is the pid and the bin.
    std::map<std::pair<std::string, LogTime>, trelm::LevelCounts> expected;
    for (const auto& text : lines) {
        trelm::LogRecord record;
        ASSERT_TRUE(trelm::parseRecord(text, record));
        ++expected[{std::string(record.fields[trelm::kContext1]), trelm::binOf(record.time, width)}]
              .n[trelm::levelIndex(record.level)];
    }
    std::size_t bins = 0;
    for (const auto& lane : data.lanes()) {
        for (const auto& [bin, counts] : lane.bins.bins()) {
            ++bins;
            // Looking up a bin that was not expected inserts zero counts, which then differ from
            // the real ones, so a surplus bin fails here.
            EXPECT_EQ(counts.n, (expected[{lane.pid, bin}].n)) << lane.pid << " bin " << bin;
        }
    }
    // Catches the opposite case: an expected bin missing from the page is not visited above, and
    // leaves the visited count short.
    EXPECT_EQ(bins, expected.size());
}

TEST(PageLanes, OneLanePerProcessInTheOrderTheyAppearWithTheirChannelsAndCounts) {
    TempFolder folder;
    writeStandardFixture(folder);
    PageRun run(folder.path());
    const auto& lanes = run.data().lanes();
    ASSERT_EQ(lanes.size(), 4u);
    const std::vector<std::string> pids = {"100", "200", "300", "400"};
    for (std::size_t i = 0; i < lanes.size(); ++i) {
        EXPECT_EQ(lanes[i].pid, pids[i]);
        // Ties the two ways of counting together, by bin and by lane.
        EXPECT_EQ(binnedTotal(lanes[i]), lanes[i].records) << pids[i];
    }
    EXPECT_EQ(lanes[0].channels, (std::vector<std::string>{"halvexEventDispatcher", "Halvex5EventHandler"}));
    EXPECT_EQ(lanes[1].channels, (std::vector<std::string>{"Halvex5EventHandler", "sender"}));
    EXPECT_EQ(lanes[0].records, 3u);
    EXPECT_EQ(lanes[0].byLevel[trelm::levelIndex(60)], 1u);
    EXPECT_EQ(lanes[0].first, at(9, 30, 23, 50));
    EXPECT_EQ(lanes[0].last, at(10, 10, 7, 1));
    EXPECT_EQ(lanes[3].byLevel[trelm::levelIndex(trelm::kLevelError)], 1u);  // the torn last record counts
    // The fixture has ten lines, and one of them is not a record.
    EXPECT_EQ(run.data().records(), 9u);
    EXPECT_EQ(run.data().grid().width(), 10 * trelm::kMsPerMinute);  // nine and a half days
}

TEST(PageLanes, ProcessesPastTheLimitShareOneLaneAndAreCounted) {
    trelm::PageData data;
    const std::size_t processes = trelm::kLaneLimit + 40;
    for (std::size_t i = 0; i < processes; ++i) {
        const std::string text = line(time("09:00:00"), "INFO", std::to_string(1000 + i).c_str(), "m");
        trelm::LogRecord record;
        ASSERT_TRUE(trelm::parseRecord(text, record));
        data.addRecord(record);
        // Each record is added twice so that records and processes give different numbers: the 40
        // processes past the limit bring 80 records.
        data.addRecord(record);
    }
    ASSERT_EQ(data.lanes().size(), trelm::kLaneLimit + 1);
    const trelm::Lane& shared = data.lanes().back();
    EXPECT_TRUE(shared.sharedByFurtherProcesses);
    EXPECT_EQ(shared.records, 80u);
    EXPECT_EQ(data.furtherProcesses(), 40u);
    // The last lane with a process of its own sits just before the shared one, and belongs to the
    // last process that came within the limit.
    EXPECT_EQ(data.lanes()[trelm::kLaneLimit - 1].pid, std::to_string(1000 + trelm::kLaneLimit - 1));
}

TEST(PageEvents, FilesDropsAndOtherLinesAreMarkedWhereTheyHappen) {
    TempFolder folder;
    writeFile(folder / "Trelm 12-22-2026 09-00-00.log",
              logBytes({"a line before any record", line(time("08:59:00"), "INFO", "5", "start"),
                        line(time("08:59:30"), "WARN", "5",
                             "The log file was busy: 1187 records of this process were dropped.")}));
    writeFile(folder / "Trelm.log", logBytes({line(time("09:00:01"), "INFO", "6", "next"), "not a record",
                                              line(time("09:00:02"), "WARN", "6",
                                                   "The log file was busy: many records of this process were dropped.")}));
    // These bytes start with the big-endian byte order mark, so the file is refused. It shows up
    // under problems and is absent from the list of files.
    writeFile(folder / "Trelm 12-21-2026 09-00-00.log", "\xFE\xFFno");
    PageRun run(folder.path());
    const trelm::PageData& data = run.data();
    ASSERT_EQ(data.files().size(), 2u);
    EXPECT_EQ(data.files()[0].name, "Trelm 12-22-2026 09-00-00.log");
    EXPECT_EQ(data.files()[0].records, 2u);
    EXPECT_EQ(data.files()[0].otherLines, 1u);
    EXPECT_EQ(data.files()[1].name, "Trelm.log");
    EXPECT_EQ(data.files()[1].first, trelm::timeFromParts(2026, 12, 22, 9, 0, 1, 0));
    EXPECT_EQ(data.droppedLines(), 1u);  // the second is not the writer's message
    EXPECT_EQ(data.droppedRecords(), 1187u);
    EXPECT_EQ(data.otherLines(), 2u);
    // Just the line ahead of the first record has no time to borrow; "not a record" follows one.
    EXPECT_EQ(data.untimedLines(), 1u);
    ASSERT_EQ(data.problems().size(), 1u);
    EXPECT_NE(data.problems()[0].find("not a UTF-16LE log"), std::string::npos);
    // The line before any record is binned with the first record; the other at the record before it.
    const LogTime width = data.grid().width();
    // The copy into a map allows lookup by bin, and a missing bin reads as zero counts, so the
    // checks below fail instead of reaching past the end. The log spans 62 seconds, which gives
    // bins of 50 ms, so the three moments fall into different bins.
    std::map<LogTime, trelm::LogEventCounts> events(data.events().bins().begin(), data.events().bins().end());
    EXPECT_EQ(events[trelm::binOf(trelm::timeFromParts(2026, 12, 22, 8, 59, 0, 0), width)].otherLines, 1u);
    EXPECT_EQ(events[trelm::binOf(trelm::timeFromParts(2026, 12, 22, 8, 59, 30, 0), width)].droppedRecords, 1187u);
    EXPECT_EQ(events[trelm::binOf(trelm::timeFromParts(2026, 12, 22, 9, 0, 1, 0), width)].otherLines, 1u);
    // Rows: records and other lines alike, in the order read.
    EXPECT_EQ(run.rows().size(), 6u);
    // With no record before it the line has no time, hence the null in first place.
    EXPECT_EQ(run.rows()[0], "[null,-1,-1,\"\",-1,-1,-1,\"a line before any record\"]");
    EXPECT_NE(run.rows()[2].find(",{\"dropped\":1187}]"), std::string::npos) << run.rows()[2];
}

TEST(PageTable, CarriesTheFirstRowsAndKnowsFromWhenItMissesAny) {
    TempFolder folder;
    // The fourth row is earlier than the third: the table's cover ends at
    // the earliest row it left out, not at the last it carries.
    writeFile(folder / "Trelm.log",
              logBytes({line(time("09:00:00"), "INFO", "1", "a"), line(time("09:00:01"), "INFO", "1", "b"),
                        line(time("09:00:05"), "ERROR", "2", "c"), line(time("09:00:03"), "INFO", "1", "d"),
                        line(time("09:00:04"), "WARN", "2", "e")}));
    // With a bound of 3, rows a, b and c fill the table and the INFO row d is left out. The WARN
    // row e comes later still but is kept for its level, so the table can hold more rows than its
    // bound.
    PageRun run(folder.path(), 3);
    EXPECT_EQ(run.table().rows(), 4u);  // a, b, c and the WARN e after the one left out
    EXPECT_TRUE(run.table().full());
    EXPECT_EQ(run.table().leftOut(), 1u);
    EXPECT_EQ(run.table().cutTime(), trelm::timeFromParts(2026, 12, 22, 9, 0, 3, 0));
    EXPECT_EQ(run.rows().size(), 4u);
    // The counts still cover every record.
    EXPECT_EQ(run.data().records(), 5u);
    // Process 2 wrote c and e.
    EXPECT_EQ(binnedTotal(run.data().lanes()[1]), 2u);

    // Five rows with a bound of five: reaching the bound exactly does not make the table full.
    PageRun all(folder.path(), 5);
    EXPECT_FALSE(all.table().full());
    EXPECT_EQ(all.rows().size(), 5u);
}

TEST(PageTable, StopsAtItsByteBoundAndCutsLongMessagesAtAWholeCharacter) {
    TempFolder folder;
    // 1998 ASCII bytes, then a three-byte character across the 2000-byte cut.
    const std::string longMessage = std::string(1998, 'x') + "\xE2\x82\xAC" + std::string(10, 'y');
    // The message has 1998 + 3 + 10 = 2011 bytes. A cut at 2000 would split the three-byte
    // character, so it moves back to 1998, and the row reports the 13 bytes it lost.
    writeFile(folder / "Trelm.log", logBytes({line(time("09:00:00"), "INFO", "1", longMessage),
                                              line(time("09:00:01"), "INFO", "1", std::string(3000, 'z')),
                                              line(time("09:00:02"), "INFO", "1", "short")}));
    // The row bound of 100 is far off, so the byte bound decides: the first row uses nearly all of
    // the 2100 bytes and the second, itself close to 2000 after its cut, no longer fits.
    PageRun run(folder.path(), 100, 2100);
    ASSERT_EQ(run.rows().size(), 2u);
    EXPECT_NE(run.rows()[0].find("\"" + std::string(1998, 'x') + "\",{\"cut\":13}]"), std::string::npos);
    EXPECT_NE(run.rows()[1].find("\"short\""), std::string::npos);  // the newest row is kept
    EXPECT_TRUE(run.table().full());
    EXPECT_EQ(run.table().leftOut(), 1u);
    // Just one row is left out, so the first and the last time left out are the same.
    EXPECT_EQ(run.table().cutTime(), trelm::timeFromParts(2026, 12, 22, 9, 0, 1, 0));
    EXPECT_EQ(run.table().lastLeftOutTime(), trelm::timeFromParts(2026, 12, 22, 9, 0, 1, 0));
}

// Past its bound the table keeps the first rows, the WARN-and-above rows
// after them (up to the bound again) and the newest quarter, in the order
// read; what it leaves out lies between two times.
TEST(PageTable, PastItsBoundKeepsTheSevereAndTheNewestRows) {
    TempFolder folder;
    std::vector<std::string> lines;
    for (int second = 0; second < 20; ++second) {
        char hms[16];
        std::snprintf(hms, sizeof hms, "09:00:%02d", second);
        // Second 10 is an ERROR, seconds 12, 14 and 16 are WARN, and the rest are INFO. The severe
        // rows therefore lie between rows that get dropped, and four of them compete for the
        // places.
        const char* level = second == 10 ? "ERROR" : second >= 11 && second <= 17 && second % 2 == 0 ? "WARN" : "INFO";
        lines.push_back(line(time(hms), level, "1", "r" + std::to_string(second)));
    }
    writeFile(folder / "Trelm.log", logBytes(lines));
    PageRun run(folder.path(), 8);
    std::vector<std::string> shown;
    for (const auto& row : run.rows()) {
        // Finds the message by its opening quote and the r; adding 2 skips the comma and the
        // quote, and the text runs to the next quote.
        const std::size_t at = row.find(",\"r");
        shown.push_back(row.substr(at + 2, row.find('"', at + 2) - at - 2));
    }
    // With a bound of 8 the newest quarter is 2 rows, r18 and r19, which leaves 6 places for r0 to
    // r5. The four severe rows come on top, making 12. Left out are r6 to r9, r11, r13, r15 and
    // r17, which gives the two times checked below.
    EXPECT_EQ(joined(shown), "r0,r1,r2,r3,r4,r5,r10,r12,r14,r16,r18,r19");
    EXPECT_EQ(run.table().rows(), 12u);
    EXPECT_EQ(run.table().leftOut(), 8u);
    EXPECT_EQ(run.table().severeKept(), 4u);
    EXPECT_EQ(run.table().severeLeftOut(), 0u);
    EXPECT_EQ(run.table().newestRows(), 2u);
    EXPECT_EQ(run.table().cutTime(), trelm::timeFromParts(2026, 12, 22, 9, 0, 6, 0));
    EXPECT_EQ(run.table().lastLeftOutTime(), trelm::timeFromParts(2026, 12, 22, 9, 0, 17, 0));
    // More WARN-and-above rows than the bound again: the first of them are kept, and counted.
    PageRun small(folder.path(), 4);
    // Four severe rows meet a bound of exactly four, so none is lost.
    EXPECT_EQ(small.table().severeKept(), 4u);
    EXPECT_EQ(small.table().severeLeftOut(), 0u);
    PageRun tiny(folder.path(), 2);
    // With a bound of 2, r10 and r12 are kept and r14 and r16 are counted as left out.
    EXPECT_EQ(tiny.table().severeKept(), 2u);
    EXPECT_EQ(tiny.table().severeLeftOut(), 2u);
    // A log within the bound is carried whole.
    PageRun whole(folder.path(), 20);
    EXPECT_FALSE(whole.table().full());
    EXPECT_EQ(whole.rows().size(), 20u);
}

}  // namespace
