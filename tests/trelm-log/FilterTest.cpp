// Every filter, alone and combined, on the same log, in every output form.
#include "ReaderRun.h"
#include "StandardFixture.h"

#include "ReaderConstants.h"

#include <gtest/gtest.h>

namespace {

using namespace trelm_test;

// One command line and the numbers it should show, comma-joined in output order. X is a line that
// is not a record, and an empty string means nothing is shown.
struct FilterCase {
    std::vector<std::string> arguments;
    const char* shown;
};

class RecordFilters : public ::testing::Test {
protected:
    void SetUp() override { writeStandardFixture(folder); }
    // Each case, with --raw, on the standard fixture as `platform` has it.
    void expectShown(const std::vector<FilterCase>& cases, TestPlatform& platform) {
        for (const auto& c : cases) {
            std::vector<std::string> arguments = c.arguments;
            arguments.push_back("--raw");
            arguments.push_back(folder.text());
            const RunResult result = runReader(arguments, platform);
            EXPECT_EQ(result.exitCode, 0) << joined(arguments) << ": " << result.error;
            EXPECT_EQ(joined(shownRecords(result.lines())), c.shown) << joined(arguments);
        }
    }
    TempFolder folder;
};

TEST_F(RecordFilters, SelectTheSameRecordsInEveryOutputForm) {
    const std::vector<FilterCase> cases = {
        {{}, "1,2,3,4,5,6,X,7,8,9"},
        {{"--level", "WARN"}, "3,4,7,9"},
        {{"--level=error"}, "4,7,9"},
        {{"--level", "35"}, "3,4,7,9"},
        {{"--pid", "100"}, "1,2,7"},
        {{"--pid", "100,400"}, "1,2,7,8,9"},
        {{"--pid", "100", "--pid", "200"}, "1,2,3,4,7"},
        {{"--tid", "4"}, "5,6"},
        {{"--channel", "halvex5eventhandler"}, "3,4,7"},
        {{"--channel", "sender"}, "4"},
        {{"--grep", "record 1"}, "1"},
        {{"--grep", "\xC3\xBCn\xC3\xAF"}, "6"},
        {{"--grep", "\xF0\x9F\x98\x80"}, "6"},
        {{"--grep", "torn"}, "9"},
        {{"--grep", "not a record"}, "X"},
        {{"--grep", "RECORD 3"}, ""},
        {{"--grep", "RECORD 3", "-i"}, "3"},
        {{"--grep", "record [48]", "--regex"}, "4,8"},
        {{"--grep", "^10/02/21.*\\[ERROR\\]", "--regex"}, "4"},
        {{"--grep", "\\\\r\\\\n", "-E"}, "7"},
        {{"--since", "10/02/21 07:59:30"}, "4,5,6,X,7,8,9"},
        {{"--until", "10/02/21 07:59"}, "1,2,3,4"},
        {{"--until", "10/02/21 07:59:30:499"}, "1,2,3"},
        {{"--since", "-2m", "--from-newest"}, "7,8,9"},
        {{"--since", "10/10/21", "--until", "10/10/21 07:01:00"}, "5,6,X,7"},
        {{"--until", "-1m", "--from-newest", "--level", "INFO"}, "1,3,4,6,7,8"},
        {{"--grep", "record 1", "--grep", "record 8"}, "1,8"},
        {{"--exclude", "record 1"}, "2,3,4,5,6,X,7,8,9"},
        {{"-v", "record 1", "-v", "not a record", "--exclude=record 9"}, "2,3,4,5,6,7,8"},
        {{"--grep", "record", "-v", "RECORD 2", "-i"}, "1,3,4,5,6,X,7,8,9"},
        {{"-v", "record [2-8]", "-E"}, "1,X,9"},
        {{"--grep", "record [12]", "--grep", "record 9", "-E", "-v", "record 2"}, "1,9"},
        {{"-n", "3"}, "7,8,9"},
        {{"--lines=2", "--level", "WARN"}, "7,9"},
        {{"-n", "100", "--pid", "100"}, "1,2,7"},
        {{"--since", "2021-10-10T07:00:01", "--until", "2021-10-10 07:01"}, "6,X,7"},
        {{"--since", "10-10-2021 07-01-00"}, "7,8,9"},
        {{"--until", "10-2-2021"}, "1,2,3,4"},
        {{"--since", "07:01", "--from-newest"}, "7,8,9"},
        {{"--since", "today", "--from-newest", "--until", "07:01:59"}, "5,6,X,7"},
        {{"--since", "yesterday", "--from-newest", "--until", "yesterday"}, ""},
        {{"--level", "WARN", "--pid", "400"}, "9"},
        {{"--level", "WARN", "--grep", "record", "--since", "10/01/21"}, "3,4,7,9"},
        {{"--tid", "6", "--grep", "tab\there"}, "8"},
        {{"--pid", "999"}, ""},
    };
    for (const auto& c : cases) {
        for (const char* form : {"--raw", "--json", "--color=never"}) {
            std::vector<std::string> arguments = c.arguments;
            arguments.push_back(form);
            arguments.push_back(folder.text());
            const RunResult result = runReader(arguments);
            EXPECT_EQ(result.exitCode, 0) << joined(arguments) << ": " << result.error;
            EXPECT_EQ(joined(shownRecords(result.lines())), c.shown) << joined(arguments);
        }
    }
}

TEST_F(RecordFilters, CountOnlyWhatPassesInTheSummary) {
    const RunResult result = runReader({"--stats", "--level", "WARN", folder.text()});
    EXPECT_EQ(result.exitCode, 0);
    // The same 3,4,7,9 as in the WARN case above. The second count is 0 although the log holds X,
    // since the level filter removes that line before it is counted.
    EXPECT_EQ(result.lines().at(0), "records           4");
    EXPECT_EQ(result.lines().at(1), "not records       0");
}

// A relative time counts back from the newest record, also when the end of
// the log after it, lines that are not records or one long line, is far
// longer than the stretch read first to find it.
TEST(RelativeTimes, CountBackFromTheNewestRecordFarBeforeTheEnd) {
    RecordFields older;
    older.time = "10/02/21 08:00:00:000";
    older.message = "record 1";
    RecordFields newest = older;
    newest.time = "10/02/21 09:00:00:000";
    newest.message = "record 2";
    const std::vector<std::vector<std::string>> tails = {
        std::vector<std::string>(20000, "no fields in this line"),  // about 1 MB as UTF-16
        {std::string(300 * 1024, 'x')},
    };
    for (const auto& tail : tails) {
        TempFolder folder;
        std::vector<std::string> lines = {recordLine(older), recordLine(newest)};
        lines.insert(lines.end(), tail.begin(), tail.end());
        writeFile(folder / "Trelm.log", logBytes(lines));
        const RunResult result =
            runReader({"--raw", "--since", "-1m", "--from-newest", "--grep", "record", folder.text()});
        EXPECT_EQ(result.exitCode, 0) << result.error;
        EXPECT_EQ(joined(shownRecords(result.lines())), "2") << tail.size() << " lines after the newest record";
    }
}

// Without --from-newest, relative times, times of day and days count from
// now, as journalctl counts them.
TEST_F(RecordFilters, RelativeTimesCountFromNow) {
    TestPlatform platform;
    platform.now = trelm::timeFromParts(2021, 10, 10, 7, 3, 30, 0);
    const std::vector<FilterCase> cases = {
        {{"--since", "-3m"}, "7,8,9"},
        {{"--since", "3 min ago"}, "7,8,9"},
        {{"--since", "-1h", "--until", "-1m"}, "5,6,X,7,8"},
        {{"--since", "07:02"}, "8,9"},
        {{"--since", "today"}, "5,6,X,7,8,9"},
        {{"--since", "yesterday", "--until", "yesterday"}, ""},
        {{"--until", "now"}, "1,2,3,4,5,6,X,7,8,9"},
    };
    expectShown(cases, platform);
    platform.now = trelm::timeFromParts(2021, 10, 11, 0, 30, 0, 0);
    const RunResult yesterday = runReader({"--raw", "--since", "yesterday", "--until", "yesterday", folder.text()}, platform);
    EXPECT_EQ(joined(shownRecords(yesterday.lines())), "5,6,X,7,8,9");
}

// Every form the docs name: the words, weeks, Unix time and the log's own
// date with its year written whole.
TEST_F(RecordFilters, TakesEveryFormOfTimeTheDocsName) {
    TestPlatform platform;
    platform.now = trelm::timeFromParts(2021, 10, 9, 12, 0, 0, 0);
    const std::vector<FilterCase> cases = {
        {{"--since", "tomorrow"}, "5,6,X,7,8,9"},
        {{"--until", "tomorrow"}, "1,2,3,4,5,6,X,7,8,9"},
        {{"--since", "-1w"}, "5,6,X,7,8,9"},
        {{"--since", "1 week ago"}, "5,6,X,7,8,9"},
        {{"--until", "2 weeks ago"}, ""},
        {{"--since", "10/10/2021"}, "5,6,X,7,8,9"},
        {{"--since", "10/10/2021 07:02"}, "8,9"},
        {{"--since", "@1633849320"}, "8,9"},  // 10/10/21 07:02:00 UTC, this platform's zone
    };
    expectShown(cases, platform);
}

TEST_F(RecordFilters, SinceAfterUntilIsRefusedInOneLine) {
    TestPlatform platform;
    platform.now = trelm::timeFromParts(2021, 10, 10, 12, 0, 0, 0);
    for (const auto& bounds : std::vector<std::vector<std::string>>{
             {"--since", "today", "--until", "yesterday"},
             {"--since", "10/10/21 07:02", "--until", "10/10/21 07:01"},
             {"--since", "-1m", "--until", "-1h"}}) {
        std::vector<std::string> arguments = bounds;
        arguments.push_back(folder.text());
        const RunResult result = runReader(arguments, platform);
        EXPECT_EQ(result.exitCode, trelm::kExitUsage) << joined(arguments);
        EXPECT_EQ(result.out, "");
        ASSERT_EQ(result.errorLines().size(), 1u) << result.error;
        EXPECT_NE(result.error.find("comes after --until"), std::string::npos) << result.error;
    }
}

// Clocks went forward an hour at 02:00 (to 03:00): at 03:30, "-2h" is two
// real hours back, 00:30, not 01:30 on the clock's face.
TEST(TimeBounds, RelativeTimesCountRealTimeAcrossADaylightSavingChange) {
    TempFolder folder;
    const auto at = [](const char* time, int number) { return numberedRecord(time, number); };
    writeFile(folder / "Trelm.log", logBytes({at("03/28/27 00:20:00:000", 1), at("03/28/27 00:45:00:000", 2),
                                              at("03/28/27 01:45:00:000", 3), at("03/28/27 03:10:00:000", 4)}));
    const std::int64_t change = (trelm::timeFromParts(2027, 3, 28, 2, 0, 0, 0) -
                                 trelm::timeFromParts(1970, 1, 1, 0, 0, 0, 0));
    TestPlatform platform;
    platform.localAt = [change](std::int64_t unixMs) {
        return trelm::timeFromParts(1970, 1, 1, 0, 0, 0, 0) + unixMs + (unixMs >= change ? 3600000 : 0);
    };
    platform.unixNow = change + 30 * 60000;  // 03:30 on the clock
    platform.now = platform.localAt(platform.unixNow);
    const RunResult result = runReader({"--raw", "--since", "-2h", folder.text()}, platform);
    EXPECT_EQ(result.exitCode, 0) << result.error;
    EXPECT_EQ(joined(shownRecords(result.lines())), "2,3,4");
}

// The start-up banners of every configure are left out by one switch; other
// records that merely mention them stay.
TEST(Banners, AreLeftOutByOneSwitch) {
    TempFolder folder;
    std::vector<std::string> lines;
    for (const char* message : {"Build Version - 10.0.0.362", "Logging Level verbosity Set  to 4", "record 1",
                                "Logging Level verbosity Set  to 0", "record 2 Build Version - 1", "Build Version - 10.0.0.363"}) {
        RecordFields fields;
        fields.message = message;
        lines.push_back(recordLine(fields));
    }
    writeFile(folder / "Trelm.log", logBytes(lines));
    const RunResult result = runReader({"--raw", "--no-banners", folder.text()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(joined(shownRecords(result.lines())), "1,2");
}

}  // namespace

namespace {

using namespace trelm_test;

// Writers reach the file through one mutex, so a record may land a few
// milliseconds behind a newer one: within a file they come out in time
// order (a line that is not a record stays behind its record); files keep
// their order; --raw gives the lines as they stand.
TEST(TimeOrder, RecordsOfSeveralProcessesComeInTimeOrderWithinAFile) {
    TempFolder folder;
    writeFile(folder / "Trelm 12-22-2026 09-00-01.log",
              logBytes({recordAt("00:010", "1", "record 2"), recordAt("00:008", "2", "record 1"),
                        "not a record at all", recordAt("00:012", "1", "record 3"),
                        recordAt("00:011", "2", "record 4"), recordAt("00:300", "1", "record 6"),
                        recordAt("00:200", "2", "record 5")}));
    writeFile(folder / "Trelm.log",
              logBytes({recordAt("00:100", "3", "record 8"), recordAt("00:050", "3", "record 7")}));
    for (const char* form : {"--json", "--color=never"}) {
        const RunResult result = runReader({form, folder.text()});
        EXPECT_EQ(result.exitCode, 0) << result.error;
        // Record 4 (11 ms) is behind record 3 (12 ms): put before it. The
        // live file's records stay after the backup's, and among themselves in time order.
        EXPECT_EQ(joined(shownRecords(result.lines())), "1,X,2,4,3,5,6,7,8") << form;
    }
    const RunResult raw = runReader({"--raw", folder.text()});
    EXPECT_EQ(joined(shownRecords(raw.lines())), "2,1,X,3,4,6,5,8,7");
}

}  // namespace
