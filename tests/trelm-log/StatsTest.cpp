// The summary: counts by level and process, first and last time, other
// lines, and the per-minute chart.
#include "ReaderRun.h"
#include "StandardFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace trelm_test;

bool hasLine(const std::vector<std::string>& lines, const std::string& wanted) {
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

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
    for (const auto& [time, level] : times) {
        fields.time = time;
        fields.level = level;
        records.push_back(recordLine(fields));
    }
    writeFile(folder / "Trelm.log", logBytes(records));
    const RunResult result = runReader({"--stats", folder.text()});
    ASSERT_EQ(result.exitCode, 0);
    const auto lines = result.lines();
    const auto chartLine = [&](const std::string& start) {
        for (const auto& line : lines) {
            if (line.rfind(start, 0) == 0) {
                return line;
            }
        }
        return std::string();
    };
    const std::string full(50, '=');
    EXPECT_EQ(chartLine("  05/03/21 09:00"), "  05/03/21 09:00        3      0      0  " + full);
    EXPECT_EQ(chartLine("  05/03/21 09:01"),
              "  05/03/21 09:01        3      1      2  " + std::string(34, 'E') + std::string(17, 'W'));
    EXPECT_EQ(chartLine("  05/03/21 09:02"), "  05/03/21 09:02        0      0      0");
    EXPECT_EQ(chartLine("  05/03/21 09:03"), "  05/03/21 09:03        1      0      0  " + std::string(17, '='));
    EXPECT_TRUE(hasLine(lines, "              59 minutes without records")) << result.out;
    EXPECT_EQ(chartLine("  05/03/21 10:03"), "  05/03/21 10:03        1      0      1  " + std::string(17, 'E'));
}

TEST(Summary, OfAnEmptyLogSaysSo) {
    TempFolder folder;
    writeFile(folder / "Trelm.log", kMark);
    const RunResult result = runReader({"--stats", folder.text()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.lines(), (std::vector<std::string>{"records           0", "not records       0"}));
}

}  // namespace
