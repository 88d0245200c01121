// The summary: counts by level and process, first and last time, other
// lines, and the per-minute chart.
#include "ReaderRun.h"
#include "StandardFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

using namespace trelm_test;

// Compares whole lines, so the column spacing is part of what is checked.
bool hasLine(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

// The numbers follow from the fixture. INFO is 3 from records 1, 6 and 8, and process 100 has 3
// from records 1, 2 and 7. Record 0 of the temporary copy would raise INFO to 4 and process 300 to
// 3. The torn record 9 counts and gives the last time.
TEST(Summary, CountsLevelsProcessesTimesAndOtherLines) {
    TempFolder folder;
    writeStandardFixture(folder);
    const RunResult result = runReader({"--stats", folder.text()});
    ASSERT_EQ(result.exitCode, 0) << result.error;
    const auto lines = result.lines();
    const std::vector<std::string> expected = {
        "records           9",
        "not records       1",
        "first             09/30/21 23:50:00:000",
        "last              10/10/21 07:03:00:000",
        "records by level",
        "             1  TRACE",
        "             1  DEBUG",
        "             3  INFO",
        "             1  WARN",
        "             2  ERROR",
        "             1  FATAL",
        "records by process",
        "             3  100",
        "             2  200",
        "             2  300",
        "             2  400",
    };
    // Each line is looked for anywhere in the output, so this loop does not check their order.
    for (const auto& line : expected) {
        EXPECT_TRUE(hasLine(lines, line)) << line << "\n" << result.out;
    }
}

TEST(Summary, ChartsMinutesByLevelAndShowsSilentStretches) {
    TempFolder folder;
    std::vector<std::string> records;
    RecordFields fields;
    // Minute 00: three INFO; minute 01: one WARN and two ERROR; minute 02
    // silent; minute 03: one INFO; then an hour of silence; one FATAL.
    const std::vector<std::pair<const char*, const char*>> times = {
        {"05/03/21 09:00:01:000", "INFO"},  {"05/03/21 09:00:02:000", "INFO"},  {"05/03/21 09:00:59:999", "INFO"},
        {"05/03/21 09:01:00:000", "WARN"},  {"05/03/21 09:01:10:000", "ERROR"}, {"05/03/21 09:01:20:000", "ERROR"},
        {"05/03/21 09:03:00:000", "INFO"},  {"05/03/21 10:03:00:000", "FATAL"},
    };
    // One RecordFields serves for all the records; what the loop does not set keeps its default.
    for (const auto& [time, level] : times) {
        fields.time = time;
        fields.level = level;
        records.push_back(recordLine(fields));
    }
    writeFile(folder / "Trelm.log", logBytes(records));
    const RunResult result = runReader({"--stats", folder.text()});
    ASSERT_EQ(result.exitCode, 0);
    const auto lines = result.lines();
    // Returns the first line that begins with the given text, or an empty string when there is
    // none, which then fails the comparison in the caller.
    const auto chartLine = [&](const std::string& start) {
        for (const auto& line : lines) {
            if (line.rfind(start, 0) == 0) {
                return line;
            }
        }
        return std::string();
    };
    // A bar is drawn to the scale of the busiest minute, whose bar is the
    // chart's full width; each part is its share, rounded either way.
    constexpr std::size_t kFullWidth = 50;
    // Checks the text before the bar exactly, then measures the bar part by part from the left.
    // With 50 marks for the full width, a share of 2/3 is 33.3, so 33 or 34 marks pass; a share of
    // 1/3 is 16.7, so 16 or 17 pass.
    const auto expectBar = [&](const std::string& start, const std::string& counts,
                               std::vector<std::pair<char, double>> parts) {
        const std::string line = chartLine(start);
        SCOPED_TRACE(line);
        // An ASSERT leaves the lambda here, before substr, which throws when the line is shorter
        // than the start position.
        ASSERT_EQ(line.rfind(start + counts, 0), 0u);
        std::string bar = line.substr(start.size() + counts.size());
        for (const auto& [mark, share] : parts) {
            // The run ends at the first other mark. When there is none, the rest of the bar
            // belongs to this part.
            const std::size_t run = bar.find_first_not_of(mark);
            const std::size_t length = run == std::string::npos ? bar.size() : run;
            EXPECT_LE(std::abs(static_cast<double>(length) - share * kFullWidth), 1.0) << mark;
            bar.erase(0, length);
        }
        // Each measured part was erased, so anything left is a mark in the wrong place or of an
        // unexpected kind.
        EXPECT_EQ(bar, "");
    };
    // The columns are all records, warnings and errors. Three INFO records give 3, 0, 0 and, as no
    // minute has more, a full bar of '='.
    EXPECT_EQ(chartLine("  05/03/21 09:00"), "  05/03/21 09:00        3      0      0  " + std::string(kFullWidth, '='));
    // Both busiest minutes fill the chart, however the parts of one round.
    EXPECT_EQ(chartLine("  05/03/21 09:01").size(), chartLine("  05/03/21 09:00").size());
    // The errors are drawn before the warning, although the warning came first in the log.
    expectBar("  05/03/21 09:01", "        3      1      2  ", {{'E', 2.0 / 3}, {'W', 1.0 / 3}});
    // A single silent minute keeps its own row of zeros, which ends after the counts without
    // trailing spaces.
    EXPECT_EQ(chartLine("  05/03/21 09:02"), "  05/03/21 09:02        0      0      0");
    expectBar("  05/03/21 09:03", "        1      0      0  ", {{'=', 1.0 / 3}});
    // The silence runs from 09:04 to 10:02, both included: 56 minutes up to 09:59 and 3 more. It
    // becomes one line instead of 59 rows.
    EXPECT_TRUE(hasLine(lines, "              59 minutes without records")) << result.out;
    // FATAL is counted in the error column and drawn with the error mark.
    expectBar("  05/03/21 10:03", "        1      0      1  ", {{'E', 1.0 / 3}});
}

// The busiest process comes first, wherever its records stand in the log
// and however its number sorts.
TEST(Summary, ListsProcessesByTheirNumberOfRecords) {
    TempFolder folder;
    std::vector<std::string> records;
    RecordFields fields;
    // Process 300 occurs five times, 25 four times, 9 twice and 7 once, while they first appear in
    // the order 7, 25, 300, 9.
    for (const char* pid : {"7", "25", "300", "25", "300", "9", "300", "25", "300", "9", "25", "300"}) {
        fields.pid = pid;
        records.push_back(recordLine(fields));
    }
    writeFile(folder / "Trelm.log", logBytes(records));
    const RunResult result = runReader({"--stats", folder.text()});
    ASSERT_EQ(result.exitCode, 0) << result.error;
    const auto lines = result.lines();
    const auto heading = std::find(lines.begin(), lines.end(), "records by process");
    // The heading and four lines have to be there before the range below is formed. If the heading
    // is missing, the distance is 0 and the test stops here.
    ASSERT_GE(std::distance(heading, lines.end()), 5) << result.out;
    EXPECT_EQ(std::vector<std::string>(heading + 1, heading + 5),
              (std::vector<std::string>{"             5  300", "             4  25", "             2  9",
                                        "             1  7"}))
        << result.out;
}

TEST(Summary, OfAnEmptyLogSaysSo) {
    TempFolder folder;
    // The log consists of its byte-order mark alone. The summary then has two lines of zeros,
    // without times, levels, processes or a chart.
    writeFile(folder / "Trelm.log", kMark);
    const RunResult result = runReader({"--stats", folder.text()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.lines(), (std::vector<std::string>{"records           0", "not records       0"}));
}

}  // namespace

namespace {

using namespace trelm_test;

// A process id used again: told apart where the records show it (the id
// was another process's thread id in between, or another DLL version), in
// --stats, --json and the page's lanes; the versions seen are listed.
class ReusedPid : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::string> lines;
        const auto add = [&](const char* time, const char* pid, const char* tid, const std::string& message) {
            lines.push_back(recordAt(time, pid, message, tid));
        };
        add("00:000", "32", "36", "Build Version - 10.0.0.362");
        add("00:100", "32", "36", "record 1");
        add("01:000", "40", "32", "record 2");  // 32 is a thread's id now: the process 32 had ended
        add("02:000", "32", "36", "Build Version - 10.0.0.362");
        add("02:050", "32", "36", "record 3");
        add("02:100", "32", "48", "record 4");
        add("03:000", "32", "36", "Build Version - 10.0.0.363");  // another version: another process
        add("03:100", "32", "36", "record 5");
        add("04:000", "44", "52", "record 6");  // 44: one process throughout
        writeFile(folder / "Trelm.log", logBytes(lines));
    }
    TempFolder folder;
};

TEST_F(ReusedPid, IsToldApartInStatsAndJson) {
    const RunResult stats = runReader({"--stats", folder.text()});
    ASSERT_EQ(stats.exitCode, 0) << stats.error;
    const auto lines = stats.lines();
    const auto at = std::find(lines.begin(), lines.end(),
                              "process ids that were several processes (the id was another process's thread id in "
                              "between, or another DLL version)");
    ASSERT_NE(at, lines.end()) << stats.out;
    ASSERT_GE(lines.end() - at, 5);
    EXPECT_EQ(at[2].substr(0, 29), "  32                        2");
    EXPECT_EQ(at[3].substr(0, 29), "  32#2                      3");
    EXPECT_EQ(at[4].substr(0, 29), "  32#3                      2");
    EXPECT_NE(at[4].find("10.0.0.363"), std::string::npos) << at[4];
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  10.0.0.362  2 banners, 2 processes: 32, 32#2"), lines.end()) << stats.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "  10.0.0.363  1 banners, 1 process: 32#3"), lines.end()) << stats.out;

    const RunResult json = runReader({"--json", folder.text()});
    std::string instances;
    for (const auto& line : json.lines()) {
        instances += line.substr(line.find("\"instance\":") + 11, 1);
    }
    EXPECT_EQ(instances, "111222331");
}

// Every banner is counted, a process named once under each version it
// announced, whether its banners come one after another or between other
// processes', and an id's next process named apart, of another version or
// of the same.
TEST(Versions, EveryBannerCountedEachProcessNamedOnce) {
    TempFolder folder;
    std::vector<std::string> lines;
    const auto banner = [&](const char* time, const char* pid, const char* tid, const char* version) {
        lines.push_back(recordAt(time, pid, std::string("Build Version - ") + version, tid));
    };
    banner("00:000", "32", "36", "10.0.0.362");
    banner("00:100", "32", "36", "10.0.0.362");
    banner("00:200", "40", "44", "10.0.0.362");
    banner("00:300", "32", "36", "10.0.0.362");
    banner("00:400", "40", "44", "10.0.0.362");
    banner("01:000", "32", "36", "10.0.0.363");  // another version: the second process of id 32
    banner("01:100", "32", "36", "10.0.0.363");
    banner("02:000", "32", "36", "10.0.0.362");  // and a third
    banner("02:100", "32", "36", "10.0.0.362");
    banner("02:200", "50", "32", "10.0.0.362");  // 32 a thread's id: its process had ended
    banner("03:000", "32", "36", "10.0.0.362");  // the fourth, of the same version as the third
    writeFile(folder / "Trelm.log", logBytes(lines));

    const RunResult stats = runReader({"--stats", folder.text()});
    ASSERT_EQ(stats.exitCode, 0) << stats.error;
    EXPECT_TRUE(hasLine(stats.lines(), "  10.0.0.362  9 banners, 5 processes: 32, 40, 32#3, 50, 32#4")) << stats.out;
    EXPECT_TRUE(hasLine(stats.lines(), "  10.0.0.363  2 banners, 1 process: 32#2")) << stats.out;
}

TEST_F(ReusedPid, HasALaneForEachProcessOnThePage) {
    const RunResult page = runReader({"--html", "-", folder.text()});
    ASSERT_EQ(page.exitCode, 0) << page.error;
    for (const char* lane : {R"("pid":"32","instance":1,)", R"("pid":"40","instance":1,)", R"("pid":"32","instance":2,)",
                             R"("pid":"32","instance":3,)", R"("pid":"44","instance":1,)"}) {
        EXPECT_NE(page.out.find(lane), std::string::npos) << lane;
    }
    EXPECT_NE(page.out.find(R"("versions":[{"version":"10.0.0.362","banners":2,"processes":["32","32#2"])"), std::string::npos);
}

}  // namespace
