// Which files are read, in which order, and what is said about those that
// cannot be used.
#include "ReaderRun.h"
#include "StandardFixture.h"

#include "ReaderConstants.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace trelm_test;

// The bytes of a log with a single record, all fields but the message left at their defaults.
// Messages of the form "record N" let shownRecords report a record as N; it gives "?" for a record
// without a number and X for a line that is no record.
std::string onlyRecord(const std::string& message) {
    RecordFields fields;
    fields.message = message;
    return logBytes({recordLine(fields)});
}

// By name, "Trelm 10-10-2021" sorts before "Trelm 9-30-2021", so a listing in name order would not
// start with records 1 and 2. The order has to come from the date in the name.
TEST(Sources, AFolderIsItsBackupsByDateThenTheLiveLogAndNeverATemporaryCopy) {
    TempFolder folder;
    writeStandardFixture(folder);
    const RunResult result = runReader({"--raw", folder.text()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(joined(shownRecords(result.lines())), "1,2,3,4,5,6,X,7,8,9");
    EXPECT_EQ(result.error, "");
}

// The number in brackets is compared as a number, so 2 comes before 10, and the name without one
// comes first. The files are also created out of order, so the order of creation cannot give the
// expected result by chance.
TEST(Sources, BackupsOfOneSecondAreReadInTheOrderOfTheirNumbers) {
    TempFolder folder;
    // By name "(10)" and "(2)" sort before the plain one, and "(10)" before "(2)".
    writeFile(folder.path() / "Trelm 5-3-2021 09-03-07 (10).log", onlyRecord("record 3"));
    writeFile(folder.path() / "Trelm 5-3-2021 09-03-07 (2).log", onlyRecord("record 2"));
    writeFile(folder.path() / "Trelm 5-3-2021 09-03-07.log", onlyRecord("record 1"));
    writeFile(folder.path() / "Trelm.log", onlyRecord("record 4"));
    const RunResult result = runReader({"--raw", folder.text()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(joined(shownRecords(result.lines())), "1,2,3,4");
}

TEST(Sources, NoInputMeansTheDefaultFolder) {
    TempFolder folder;
    writeStandardFixture(folder);
    TestPlatform platform;
    // The test platform's default folder is "." until set, which would make the result depend on
    // where the test is run.
    platform.folder = folder.text();
    const RunResult result = runReader({"--raw"}, platform);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(joined(shownRecords(result.lines())), "1,2,3,4,5,6,X,7,8,9");
}

TEST(Sources, FilesNamedAreReadBackupsFirstByDateThenTheOthersAsGiven) {
    TempFolder folder;
    writeStandardFixture(folder);
    writeFile(folder / "other.log", onlyRecord("record 10 other"));
    // Given as live log, other, October backup, September backup. The two backups move to the
    // front in date order, and the other two keep the order given, so record 10 comes last.
    // Records 3 and 4 are absent because the backup that holds them is not named.
    const RunResult result = runReader({"--raw", (folder / "Trelm.log").u8string(), (folder / "other.log").u8string(),
                                        (folder / "Trelm 10-10-2021 07-00-00.log").u8string(),
                                        (folder / "Trelm 9-30-2021 23-59-59.log").u8string()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(joined(shownRecords(result.lines())), "1,2,5,6,X,7,8,9,10");
}

TEST(Sources, AFileThatIsNotUtf16LeIsNamedOnceAndSkipped) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* begins;
    };
    // None of these contents includes a line such as recordLine builds. That matters, because
    // UTF-8 with a mark and UTF-16LE without one are both read in later tests, where the files do
    // hold records. The last column is the start of the file in hex as the message shows it: 'r'
    // in UTF-16LE is 72 00, and a one-byte file gives one byte.
    const std::vector<Case> cases = {
        {"UTF-8 with mark", "\xEF\xBB\xBFrecord", "EF BB"},
        {"UTF-16LE without mark", utf16le("record 1"), "72 00"},
        {"one byte", "x", "78"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        writeStandardFixture(folder);
        // The date falls between the fixture's backups of 9-30 and 10-10, so the records after it
        // show that reading goes on past the skipped file.
        const std::string foreignName = "Trelm 10-5-2021 10-00-00.log";
        writeFile(folder / foreignName, c.bytes);
        const RunResult result = runReader({"--raw", folder.text()});
        // All the other records are shown, yet the exit code is not 0, so a script can tell that
        // the result is incomplete.
        EXPECT_EQ(result.exitCode, trelm::kExitFileSkipped) << c.name;
        EXPECT_EQ(joined(shownRecords(result.lines())), "1,2,3,4,5,6,X,7,8,9") << c.name;
        const auto errors = result.errorLines();
        ASSERT_EQ(errors.size(), 1u) << c.name << ": " << result.error;
        EXPECT_NE(errors[0].find(foreignName), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(std::string("begins with ") + c.begins), std::string::npos) << errors[0];
    }
}

TEST(Sources, ALogEmptiedByARotationIsReadWithoutItsMark) {
    TempFolder folder;
    writeStandardFixture(folder);
    // The message keeps its default, which has no number, so this record is listed as "?".
    RecordFields unnumbered;
    unnumbered.time = "10/10/21 07:20:00:000";
    writeFile(folder / "Trelm 10-10-2021 07-30-00.log", logBytes({recordLine(unnumbered)}, false));
    RecordFields later;
    later.time = "10/10/21 07:40:00:000";
    later.message = "record 11";
    // Replaces the fixture's live log, so records 6 to 9 and the X line are gone from the expected
    // list. The new backup, dated 07-30, comes after the one of 07-00 with record 5. Both new
    // files are written without the byte order mark and still have to be recognised as UTF-16LE.
    writeFile(folder / "Trelm.log", logBytes({recordLine(later)}, false));
    const RunResult result = runReader({"--raw", folder.text()});
    EXPECT_EQ(result.exitCode, 0) << result.error;
    EXPECT_EQ(joined(shownRecords(result.lines())), "1,2,3,4,5,?,11");
}

// An empty file has neither a mark nor a record, but its name makes it a log: the run succeeds and
// says nothing, unlike a folder with no log in it. A backup needs no live log beside it.
TEST(Sources, AnEmptyLiveLogOrABackupAloneIsALogToRead) {
    TempFolder folder;
    writeFile(folder / "Trelm.log", "");
    const RunResult empty = runReader({folder.text()});
    EXPECT_EQ(empty.exitCode, 0);
    EXPECT_EQ(empty.out + empty.error, "");

    TempFolder backupOnly;
    writeFile(backupOnly / "Trelm 10-10-2021 07-30-00.log", onlyRecord("one"));
    const RunResult backup = runReader({"--raw", backupOnly.text()});
    EXPECT_EQ(backup.exitCode, 0) << backup.error;
    EXPECT_EQ(backup.lines().size(), 1u) << backup.out;
}

// Nothing read must not look like a quiet log: one line names the folder.
TEST(Sources, AFolderWithoutALogIsAnErrorThatNamesIt) {
    TempFolder folder;
    TempFolder withLog;
    writeStandardFixture(withLog);
    // A file of another extension must not count as a log, or the folder would not be reported.
    writeFile(folder / "Trelm.txt", "not a log");
    TestPlatform platform;
    platform.folder = folder.text();
    // In the second case one folder does hold a log, yet the run still fails and prints none of
    // its records: a single folder without a log is enough. The third case names no input and so
    // falls back on the platform's folder.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{folder.text()}, folder.text()},
        {{withLog.text(), folder.text()}, folder.text()},
        {{}, " (the "},  // the default folder, by its absolute path and its role
    };
    for (const auto& [arguments, named] : cases) {
        const RunResult result = runReader(arguments, platform);
        EXPECT_EQ(result.exitCode, trelm::kExitNoLog) << joined(arguments);
        EXPECT_EQ(result.out, "");
        const auto errors = result.errorLines();
        ASSERT_EQ(errors.size(), 1u) << result.error;
        // The fixed beginning is checked at position 0, the name of the folder anywhere after it.
        EXPECT_EQ(errors[0].rfind("trelm-log: no log in ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(named), std::string::npos) << errors[0];
    }
}

TEST(Sources, MissingOrUnreadableInputsGetOneLineAndTheirExitCode) {
    TempFolder folder;
    std::filesystem::create_directory(folder / "holder");
    // A directory with the live log's name is found as a log but cannot be read as a file. Unlike
    // a file with its permissions removed, this also fails when the tests run as root.
    std::filesystem::create_directory(folder / "holder" / "Trelm.log");
    struct Case {
        std::string input;
        int exitCode;
        const char* says;
    };
    // A path that does not exist gets the same answer whether it looks like a folder or a file. A
    // log that is found but cannot be opened has a different exit code.
    const std::vector<Case> cases = {
        {(folder / "absent").u8string(), trelm::kExitNotFound, "no such folder or file"},
        {(folder / "absent.log").u8string(), trelm::kExitNotFound, "no such folder or file"},
        {(folder / "holder").u8string(), trelm::kExitUnreadable, "cannot be read"},
    };
    for (const auto& c : cases) {
        const RunResult result = runReader({c.input});
        EXPECT_EQ(result.exitCode, c.exitCode) << c.input;
        const auto errors = result.errorLines();
        ASSERT_EQ(errors.size(), 1u) << result.error;
        EXPECT_EQ(errors[0].rfind("trelm-log: ", 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.says), std::string::npos) << errors[0];
    }
}

TEST(Sources, ATornLastLineIsShownAtTheEndWhenNotFollowing) {
    TempFolder folder;
    writeStandardFixture(folder);
    const RunResult result = runReader({"--raw", (folder / "Trelm.log").u8string()});
    // back() on an empty list is undefined, so the test has to stop here if nothing was shown.
    ASSERT_FALSE(result.lines().empty());
    EXPECT_EQ(result.lines().back(), standardFixtureLines().back());
}

}  // namespace

namespace {

using namespace trelm_test;

// What customers send: a log saved again as UTF-8 by an editor, and a
// folder of per-machine folders, each machine's processes its own.
TEST(Bundles, ALogSavedAgainAsUtf8IsRead) {
    RecordFields first;
    first.message = "record 1 \xC3\xBCn\xC3\xAF";
    // Copies all fields, so the two records differ only in time and message.
    RecordFields second = first;
    second.time = "01/21/21 13:45:08:000";
    second.message = "record 2";
    // Four runs: with and without the UTF-8 mark, each with Windows and Unix line ends. The last
    // record has no line end in any of them and must still be shown. A failure prints the mark's
    // size (3 or 0) and the length of the line end (2 or 1).
    for (const std::string& mark : {std::string("\xEF\xBB\xBF"), std::string()}) {
        for (const char* end : {"\r\n", "\n"}) {
            TempFolder folder;
            writeFile(folder / "Trelm.log", mark + recordLine(first) + end + "not a record at all" + end + recordLine(second));
            const RunResult result = runReader({"--json", folder.text()});
            EXPECT_EQ(result.exitCode, 0) << result.error;
            EXPECT_EQ(joined(shownRecords(result.lines())), "1,X,2") << mark.size() << " " << std::strlen(end);
            // The closing quote directly after the last letter shows that the text was decoded
            // once and completely, with nothing left behind it.
            EXPECT_NE(result.out.find("record 1 \xC3\xBCn\xC3\xAF\""), std::string::npos) << result.out;
        }
    }
}

// The records are numbered against the order of their times: 2 at 00:400, 3 at 00:500, 1 at
// 00:600. Reading PC-1 and then PC-2 would give 1,2,3; only a merge by time gives 2,3,1. All use
// pid 32, so nothing but the folder tells the machines apart.
TEST(Bundles, AFolderOfMachineFoldersIsReadAsOneTimeline) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "site/PC-2");
    std::filesystem::create_directories(folder / "PC-1/logs");
    writeFile(folder / "site/PC-2/Trelm.log", logBytes({recordAt("00:500", "32", "record 3")}));
    writeFile(folder / "site/PC-2/Trelm 12-22-2026 09-00-00.log", logBytes({recordAt("00:400", "32", "record 2")}));
    writeFile(folder / "PC-1/logs/Trelm.log", logBytes({recordAt("00:600", "32", "record 1")}));
    const RunResult result = runReader({"--json", folder.text()});
    ASSERT_EQ(result.exitCode, 0) << result.error;
    // By time across the machines, each record with its machine and file.
    EXPECT_EQ(joined(shownRecords(result.lines())), "2,3,1");
    // The machine's name is the path from the given folder down to the one holding the log, with
    // forward slashes, so "PC-1/logs" keeps both levels.
    EXPECT_NE(result.lines()[2].find(R"("machine":"PC-1/logs","file":"PC-1/logs/Trelm.log")"), std::string::npos)
        << result.lines()[2];
    EXPECT_NE(result.lines()[0].find(R"("machine":"site/PC-2","file":"site/PC-2/Trelm 12-22-2026 09-00-00.log")"),
              std::string::npos);
    // On the page, pid 32 of each machine is a lane of its own.
    const RunResult page = runReader({"--html", "-", folder.text()});
    // Instance is 1 on both machines. If pid 32 were counted across machines, the second would
    // appear as a later instance of the first.
    EXPECT_NE(page.out.find(R"("pid":"32","instance":1,"group":"PC-1/logs")"), std::string::npos);
    EXPECT_NE(page.out.find(R"("pid":"32","instance":1,"group":"site/PC-2")"), std::string::npos);
}

}  // namespace
