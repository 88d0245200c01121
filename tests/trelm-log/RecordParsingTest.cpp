// Record lines, timestamps, backup names and level names.
#include "FixtureLog.h"
#include "logformat/BackupName.h"
#include "logformat/LogLevels.h"
#include "logformat/LogRecord.h"
#include "logformat/LogTime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using trelm::LogTime;

TEST(RecordLine, SplitsIntoTenFieldsWithTheMessageAfterTheNinthSeparator) {
    trelm_test::RecordFields fields;
    fields.component = "comp";
    fields.text5 = "five";
    // Only the first nine separators divide the line. Those inside the message belong to it, so
    // its text comes back whole.
    fields.message = "a | b | c";
    const std::string line = trelm_test::recordLine(fields);
    trelm::LogRecord record;
    ASSERT_TRUE(trelm::parseRecord(line, record));
    const std::vector<std::string> expected = {"01/21/21 13:45:07:123", "INFO", "812", "QEL", "halvexEventDispatcher",
                                               "comp", "five", "", "904", "a | b | c"};
    for (std::size_t i = 0; i < trelm::kFieldCount; ++i) {
        EXPECT_EQ(record.fields[i], expected[i]) << "field " << i;
    }
    EXPECT_EQ(record.level, 30);
    // Formatting the parsed time must give the original text again, down to the milliseconds.
    EXPECT_EQ(trelm::formatTimestamp(record.time), "01/21/21 13:45:07:123");
}

TEST(RecordLine, TellsRecordsFromOtherLines) {
    // The message may be empty, but the separator before it must be there with its trailing blank.
    const std::string good = "01/21/21 13:45:07:123 | [WARN] | 1 | QEL |  |  |  |  | 2 | ";
    struct Case {
        std::string line;
        bool record;
        int level;
    };
    // ALL and NONE are accepted as levels at the two ends of the scale, 0 and 70. Each refused
    // line breaks one rule: the case or name of the level, its brackets, the milliseconds, a month
    // of 13, an hour of 24, or the number of fields, which is one too few.
    const std::vector<Case> cases = {
        {good, true, 40},
        {"01/21/21 13:45:07:123 | [ALL] | 1 | QEL |  |  |  |  | 2 | m", true, 0},
        {"01/21/21 13:45:07:123 | [NONE] | 1 | QEL |  |  |  |  | 2 | m", true, 70},
        {"01/21/21 13:45:07:123 | [info] | 1 | QEL |  |  |  |  | 2 | m", false, 0},
        {"01/21/21 13:45:07:123 | [LOUD] | 1 | QEL |  |  |  |  | 2 | m", false, 0},
        {"01/21/21 13:45:07:123 | INFO | 1 | QEL |  |  |  |  | 2 | m", false, 0},
        {"01/21/21 13:45:07 | [INFO] | 1 | QEL |  |  |  |  | 2 | m", false, 0},
        {"13/21/21 13:45:07:123 | [INFO] | 1 | QEL |  |  |  |  | 2 | m", false, 0},
        {"01/21/21 24:45:07:123 | [INFO] | 1 | QEL |  |  |  |  | 2 | m", false, 0},
        {"01/21/21 13:45:07:123 | [INFO] | 1 | QEL |  |  |  | 2 | m", false, 0},
        {"just some text", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        trelm::LogRecord record;
        EXPECT_EQ(trelm::parseRecord(c.line, record), c.record) << c.line;
        // Readers of the UTF-16 file split its wide lines by the same grammar.
        const std::wstring wideLine(c.line.begin(), c.line.end());
        trelm::WideLogRecord wide;
        EXPECT_EQ(trelm::parseRecord(wideLine, wide), c.record) << c.line;
        // For a refused line only the return value counts, and the contents of the record are not
        // looked at.
        if (c.record) {
            EXPECT_EQ(record.level, c.level) << c.line;
            EXPECT_EQ(wide.level, c.level) << c.line;
            EXPECT_EQ(wide.time, record.time) << c.line;
            for (std::size_t i = 0; i < trelm::kFieldCount; ++i) {
                EXPECT_EQ(std::wstring(wide.fields[i]), std::wstring(record.fields[i].begin(), record.fields[i].end()))
                    << c.line << ", field " << i;
            }
        }
    }
}

TEST(LogTimes, OrderAsWrittenAcrossYearsAndCenturies) {
    // Written years have two digits, yet 99 must come before 00 and 69 after 24. So 99 is read as
    // 1999 and 69 as 2069, and the change of century lies between them. The leap day checks that
    // February 2024 has 29 days.
    const std::vector<std::string> ascending = {"12/31/99 23:59:59:999", "01/01/00 00:00:00:000",
                                                "02/29/24 12:00:00:000", "03/01/24 00:00:00:001",
                                                "12/31/69 23:59:59:999"};
    LogTime previous = 0;
    for (std::size_t i = 0; i < ascending.size(); ++i) {
        LogTime time = 0;
        ASSERT_TRUE(trelm::parseTimestamp(ascending[i], time)) << ascending[i];
        // Formatting drops the century again, so the text must come back exactly although the
        // times are more than a century's two digits apart.
        EXPECT_EQ(trelm::formatTimestamp(time), ascending[i]);
        // The first time has no predecessor, and the initial value of previous is not one to
        // compare with.
        if (i > 0) {
            EXPECT_GT(time, previous) << ascending[i];
        }
        previous = time;
    }
}

TEST(LogTimes, ReadsTimeArgumentsWithTheirSpan) {
    struct Case {
        const char* text;
        bool valid;
        bool relative;
        LogTime value;
        LogTime span;
    };
    LogTime base = 0;
    ASSERT_TRUE(trelm::parseTimestamp("12/22/26 18:05:00:000", base));
    // The span is the precision of what was written: a time given to the minute stands for all 60
    // seconds of it, and a bare date for its whole day. The date alone means midnight, 18 x 60 + 5
    // = 1085 minutes before the base. A relative time gives its amount as a positive number and
    // needs one of the units s, m, h or d.
    const std::vector<Case> cases = {
        {"12/22/26 18:05:10", true, false, base + 10000, trelm::kMsPerSecond},
        {"12/22/26 18:05", true, false, base, trelm::kMsPerMinute},
        {"12/22/26 18:05:10:250", true, false, base + 10250, 1},
        {"12/22/26", true, false, base - (18 * 60 + 5) * trelm::kMsPerMinute, 24 * 60 * trelm::kMsPerMinute},
        {"-10m", true, true, 10 * trelm::kMsPerMinute, 1},
        {"-30s", true, true, 30 * trelm::kMsPerSecond, 1},
        {"-2h", true, true, 120 * trelm::kMsPerMinute, 1},
        {"-1d", true, true, 24 * 60 * trelm::kMsPerMinute, 1},
        {"-10", false, false, 0, 0},
        {"-m", false, false, 0, 0},
        {"-10y", false, false, 0, 0},
        {"12/22/2026 18:05:10", false, false, 0, 0},
        {"12/22/26 18:5:10", false, false, 0, 0},
        {"13/22/26 18:05:10", false, false, 0, 0},
        {"yesterday", false, false, 0, 0},
        {"", false, false, 0, 0},
    };
    for (const auto& c : cases) {
        trelm::TimeArgument argument;
        ASSERT_EQ(trelm::parseTimeArgument(c.text, argument), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(argument.relative, c.relative) << c.text;
            EXPECT_EQ(argument.value, c.value) << c.text;
            // For relative arguments only the value is checked, not the span.
            if (!c.relative) {
                EXPECT_EQ(argument.span, c.span) << c.text;
            }
        }
    }
}

TEST(BackupNames, AreReadByTheDateAndTimeInThem) {
    struct Case {
        const char* name;
        bool backup;
        const char* time;  // as a record would show it
        // A name without a number in parentheses is the first of its second, so most cases can
        // leave this out.
        unsigned number = 1;  // within its second
    };
    // Month and day have no leading zeros, the year has four digits and the time has two for each
    // part. The suffix may be in any case, and some text must come before the date. Numbers in
    // parentheses start at 2, because the first backup of a second has none. Parentheses earlier
    // in the name are part of its text.
    const std::vector<Case> cases = {
        {"Trelm 5-3-2021 09-03-07.log", true, "05/03/21 09:03:07:000"},
        {"Trelm 12-31-2020 23-59-59.log", true, "12/31/20 23:59:59:000"},
        {"Trelm 1-1-2021 00-00-00.LOG", true, "01/01/21 00:00:00:000"},
        {"My Log 10-20-2022 13-14-15.log", true, "10/20/22 13:14:15:000"},
        {"Trelm 5-3-2021 09-03-07 (2).log", true, "05/03/21 09:03:07:000", 2},
        {"Trelm 5-3-2021 09-03-07 (99).log", true, "05/03/21 09:03:07:000", 99},
        {"My (1) Log 10-20-2022 13-14-15 (3).log", true, "10/20/22 13:14:15:000", 3},
        {"Trelm 5-3-2021 09-03-07 (1).log", false, ""},
        {"Trelm 5-3-2021 09-03-07 (x).log", false, ""},
        {"Trelm 5-3-2021 09-03-07 ().log", false, ""},
        {"Trelm 5-3-2021 09-03-07(2).log", false, ""},
        {"Trelm.log", false, ""},
        {"Trelm.log.rotating", false, ""},
        {"Trelm 5-3-2021 09-03-07.log.rotating", false, ""},
        {"Trelm 5-3-21 09-03-07.log", false, ""},
        {"Trelm 13-3-2021 09-03-07.log", false, ""},
        {"Trelm 5-3-2021 9-03-07.log", false, ""},
        {"Trelm 5-3-2021 09-03-07.txt", false, ""},
        {"5-3-2021 09-03-07.log", false, ""},
    };
    for (const auto& c : cases) {
        trelm::BackupName backup;
        ASSERT_EQ(trelm::parseBackupName(c.name, backup), c.backup) << c.name;
        if (c.backup) {
            // A name holds no milliseconds, so the time always ends in 000.
            EXPECT_EQ(trelm::formatTimestamp(backup.time), c.time) << c.name;
            EXPECT_EQ(backup.number, c.number) << c.name;
        }
    }
}

TEST(LevelNames, AreReadInAnyCaseOrAsNumbers) {
    // Unlike the level in a record line, an argument may be in any case. A number need not match a
    // named level, so 35 stands between INFO and WARN. -1 means the text is no level, as with the
    // empty text and the number that is too large.
    const std::vector<std::pair<const char*, int>> cases = {
        {"TRACE", 10}, {"debug", 20}, {"Info", 30}, {"warn", 40}, {"ERROR", 50}, {"fatal", 60},
        {"NONE", 70},  {"35", 35},    {"0", 0},     {"loud", -1}, {"", -1},      {"12345", -1},
    };
    for (const auto& [text, level] : cases) {
        EXPECT_EQ(trelm::parseLevelArgument(text), level) << text;
    }
}

}  // namespace
