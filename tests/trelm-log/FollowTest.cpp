// --follow: appended records, torn lines and rotations, each record shown
// exactly once. The test does the writer's part at each pause of the
// follower, so every step happens at a known point between two looks.
#include "app/LineProcessor.h"
#include "output/RawWriter.h"
#include "ReaderRun.h"
#include "sources/LogFollower.h"
#include "StandardFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace trelm_test;
namespace fs = std::filesystem;

constexpr unsigned kMostPauses = 40;

std::string record(unsigned number) {
    RecordFields fields;
    fields.time = "10/10/21 07:1" + std::to_string(number % 10) + ":00:000";
    fields.message = "record " + std::to_string(number);
    return recordLine(fields);
}

std::string lineBytes(unsigned number) { return utf16le(record(number)) + std::string(kLineEnd16, 4); }

const std::string kLineEndBytes(kLineEnd16, 4);

// Follows the standard fixture, calling `step` at each pause until it
// returns false, and returns what was shown.
// The test platform does not sleep: the poll interval only sets how many
// looks the follower waits for a rotation's backup to get its name.
RunResult follow(const TempFolder& folder, const std::function<bool(unsigned)>& step, const char* pollMs = "1") {
    TestPlatform platform;
    platform.onPause = [&](unsigned pause) { return pause < kMostPauses && step(pause); };
    return runReader({"--raw", "--follow", "--poll-ms", pollMs, folder.text()}, platform);
}

TEST(Follow, ShowsAppendedRecordsAndHoldsBackATornLineUntilItIsComplete) {
    TempFolder folder;
    writeStandardFixture(folder);
    const fs::path live = folder / "Trelm.log";
    const RunResult result = follow(folder, [&](unsigned pause) {
        switch (pause) {
        case 0:
            appendFile(live, kLineEndBytes + utf16le(record(10).substr(0, 30)));
            return true;
        case 1:
            appendFile(live, utf16le(record(10).substr(30)));
            return true;
        case 2:
            appendFile(live, kLineEndBytes);
            return true;
        default: return false;
        }
    });
    EXPECT_EQ(result.exitCode, 0) << result.error;
    EXPECT_EQ(joined(shownRecords(result.lines())), "1,2,3,4,5,6,X,7,8,9,10");
    EXPECT_EQ(result.lines().back(), record(10));
}

// -n before -f: the last N lines of what is there (backups and live log
// alike, in time order), then what is appended, in the text and JSON forms.
TEST(Follow, ShowsTheLastLinesBeforeWhatIsAppended) {
    for (const char* form : {"--raw", "--json"}) {
        TempFolder folder;
        writeStandardFixture(folder);
        const fs::path live = folder / "Trelm.log";
        TestPlatform platform;
        platform.onPause = [&](unsigned pause) {
            if (pause == 0) {
                appendFile(live, kLineEndBytes + lineBytes(10));
            }
            return pause < 3;
        };
        const RunResult result = runReader({form, "-n", "3", "-f", "--poll-ms", "1", folder.text()}, platform);
        EXPECT_EQ(result.exitCode, 0) << result.error;
        // Record 9 is torn in the fixture: held back until its end comes, then shown.
        EXPECT_EQ(joined(shownRecords(result.lines())), "X,7,8,9,10") << form;
    }
}

TEST(Follow, HoldsTheTornLastLineOfThePresentLogUntilItsEndArrives) {
    TempFolder folder;
    writeStandardFixture(folder);
    TestPlatform platform;
    platform.onPause = [&](unsigned pause) {
        if (pause == 0) {
            return true;  // a look that finds nothing new
        }
        if (pause == 1) {
            appendFile(folder / "Trelm.log", kLineEndBytes);
            return true;
        }
        return false;
    };
    // What was shown before the line end came is seen through a first run
    // that stops at once.
    TestPlatform stopAtOnce;
    const RunResult first = runReader({"--raw", "--follow", folder.text()}, stopAtOnce);
    const std::size_t linesAtFirstPause = first.lines().size();
    EXPECT_EQ(joined(shownRecords(first.lines())), "1,2,3,4,5,6,X,7,8");
    const RunResult result = runReader({"--raw", "--follow", "--poll-ms", "1", folder.text()}, platform);
    EXPECT_EQ(joined(shownRecords(result.lines())), "1,2,3,4,5,6,X,7,8,9");
    EXPECT_EQ(linesAtFirstPause + 1, result.lines().size());
}

// How the writer rotates: the copy is made under a temporary name and then
// given its dated name; the live file is emptied, with or without its mark.
struct RotationCase {
    const char* name;
    bool tornAcross;     // a line is half written when the follower last looks
    bool nameLate;       // the dated name comes only after the follower saw the live file shrink
    bool markAfterwards; // the emptied live file gets its mark again
};

class FollowRotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(FollowRotation, ReadsWhatWasWrittenBeforeTheCopyFromTheBackupOnce) {
    const RotationCase c = GetParam();
    TempFolder folder;
    writeStandardFixture(folder);
    const fs::path live = folder / "Trelm.log";
    const fs::path copy = folder / "Trelm.log.rotating";
    const fs::path backup = folder / "Trelm 10-10-2021 07-30-00.log";
    fs::remove(copy);
    bool named = false;
    bool appended = false;
    const RunResult result = follow(folder, [&](unsigned pause) {
        if (pause == 0) {
            // The torn record 9 is completed, 10 and 11 follow unread.
            std::string bytes = kLineEndBytes + lineBytes(10);
            if (c.tornAcross) {
                bytes += utf16le(record(11).substr(0, 25));
            } else {
                bytes += lineBytes(11);
            }
            appendFile(live, bytes);
            return true;
        }
        if (pause == 1) {
            if (c.tornAcross) {
                appendFile(live, utf16le(record(11).substr(25)) + kLineEndBytes);
            }
            appendFile(live, lineBytes(12));
            fs::copy_file(live, copy);
            if (!c.nameLate) {
                fs::rename(copy, backup);
                named = true;
            }
            writeFile(live, c.markAfterwards ? std::string(kMark) : std::string());
            appendFile(live, lineBytes(13));
            return true;
        }
        if (!named) {
            fs::rename(copy, backup);
            named = true;
            return true;
        }
        if (!appended) {
            appendFile(live, lineBytes(14));
            appended = true;
            return true;
        }
        return false;
    });
    EXPECT_EQ(result.exitCode, 0) << result.error;
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(joined(shownRecords(result.lines())), "1,2,3,4,5,6,X,7,8,9,10,11,12,13,14");
    // What was followed is what reading it all afterwards shows.
    const RunResult after = runReader({"--raw", folder.text()});
    EXPECT_EQ(result.lines(), after.lines());
}

INSTANTIATE_TEST_SUITE_P(Rotations, FollowRotation,
                         ::testing::Values(RotationCase{"NamedAtOnce", false, false, true},
                                           RotationCase{"NamedLate", false, true, true},
                                           RotationCase{"EmptiedWithoutMark", false, false, false},
                                           RotationCase{"LineTornAcrossTheCopy", true, false, true},
                                           RotationCase{"TornAndNamedLate", true, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Follow, DoesNotReadAgainAnEarlierCopyThatWasNotFollowedByEmptyingTheLog) {
    TempFolder folder;
    writeStandardFixture(folder);
    const fs::path live = folder / "Trelm.log";
    const RunResult result = follow(folder, [&](unsigned pause) {
        if (pause == 0) {
            // A copy whose emptying failed: the log goes on growing.
            appendFile(live, kLineEndBytes);
            fs::copy_file(live, folder / "Trelm 10-10-2021 07-20-00.log");
            appendFile(live, lineBytes(10));
            return true;
        }
        if (pause == 1) {
            appendFile(live, lineBytes(11));
            fs::copy_file(live, folder / "Trelm 10-10-2021 07-30-00.log");
            writeFile(live, std::string(kMark) + lineBytes(12));
            return true;
        }
        return false;
    });
    EXPECT_EQ(result.exitCode, 0) << result.error;
    EXPECT_EQ(joined(shownRecords(result.lines())), "1,2,3,4,5,6,X,7,8,9,10,11,12");
}

TEST(Follow, ReadsOnFromABackupThatARotationWentOnWriting) {
    TempFolder folder;
    writeStandardFixture(folder);
    const fs::path live = folder / "Trelm.log";
    const fs::path backup = folder / "Trelm 10-10-2021 07-20-00.log";
    // Started while a backup's log could not be emptied: both hold the same records.
    appendFile(live, kLineEndBytes);
    fs::copy_file(live, backup);
    const std::vector<std::string> atStart = runReader({"--raw", folder.text()}).lines();
    const RunResult result = follow(folder, [&](unsigned pause) {
        switch (pause) {
        case 0:
            appendFile(live, lineBytes(10));
            return true;
        case 1:
            // The next rotation writes what followed onto that backup, then empties the log.
            appendFile(live, lineBytes(11));
            fs::remove(backup);  // the same file grown; a copy stands in for it
            fs::copy_file(live, backup);
            writeFile(live, std::string(kMark) + lineBytes(12));
            return true;
        default: return false;
        }
    });
    EXPECT_EQ(result.exitCode, 0) << result.error;
    EXPECT_EQ(result.error, "");
    const std::vector<std::string> shown = result.lines();
    ASSERT_EQ(shown.size(), atStart.size() + 3);
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + atStart.size()), atStart);
    EXPECT_EQ(joined(shownRecords({shown.end() - 3, shown.end()})), "10,11,12");
}

TEST(Follow, ReadsBackupsOfTwoRotationsBetweenTwoLooks) {
    TempFolder folder;
    writeStandardFixture(folder);
    const fs::path live = folder / "Trelm.log";
    const RunResult result = follow(folder, [&](unsigned pause) {
        if (pause == 0) {
            appendFile(live, kLineEndBytes + lineBytes(10));
            fs::copy_file(live, folder / "Trelm 10-10-2021 07-20-00.log");
            writeFile(live, std::string(kMark) + lineBytes(11));
            fs::copy_file(live, folder / "Trelm 10-10-2021 07-30-00.log");
            writeFile(live, std::string(kMark) + lineBytes(12));
            return true;
        }
        return false;
    });
    EXPECT_EQ(result.exitCode, 0) << result.error;
    EXPECT_EQ(joined(shownRecords(result.lines())), "1,2,3,4,5,6,X,7,8,9,10,11,12");
    EXPECT_EQ(result.lines(), runReader({"--raw", folder.text()}).lines());
}

TEST(Follow, SaysSoWhenTheLogWasEmptiedWithoutABackup) {
    TempFolder folder;
    writeStandardFixture(folder);
    const fs::path live = folder / "Trelm.log";
    const RunResult result = follow(folder, [&](unsigned pause) {
        if (pause == 0) {
            writeFile(live, std::string(kMark) + lineBytes(10));
        }
        return pause < 30;
    }, "1000");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.error.find("no new backup"), std::string::npos) << result.error;
    EXPECT_EQ(joined(shownRecords(result.lines())), "1,2,3,4,5,6,X,7,8,9,10");
}

// A log replaced by another file (moved over it) is no rotation, which never
// moves the log: it is read from its start at the very next look, not after
// the wait for a rotation's backup.
TEST(Follow, TakesUpAReplacedLogAtTheNextLook) {
    TempFolder folder;
    writeStandardFixture(folder);
    const fs::path live = folder / "Trelm.log";
    const RunResult result = follow(folder, [&](unsigned pause) {
        if (pause == 0) {
            writeFile(folder / "replacement.tmp", std::string(kMark) + lineBytes(10) + lineBytes(11));
            fs::rename(folder / "replacement.tmp", live);
        }
        return pause < 1;  // one look after the change, no more
    }, "1000");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(joined(shownRecords(result.lines())), "1,2,3,4,5,6,X,7,8,9,10,11");
    EXPECT_NE(result.error.find("replaced by another file"), std::string::npos) << result.error;
    EXPECT_EQ(linesOf(result.error).size(), 1u) << result.error;
}

TEST(Follow, WaitsForALiveLogThatDoesNotExistYet) {
    TempFolder folder;
    const fs::path live = folder / "Trelm.log";
    const RunResult result = follow(folder, [&](unsigned pause) {
        if (pause == 1) {
            writeFile(live, std::string(kMark) + lineBytes(1));
        }
        if (pause == 3) {
            appendFile(live, lineBytes(2));
        }
        return pause < 5;
    });
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(joined(shownRecords(result.lines())), "1,2");
    // Once, before the first look: not at every poll that finds nothing.
    EXPECT_EQ(result.errorLines(), std::vector<std::string>{"trelm-log: waiting for " + live.u8string() + " to appear"});
}

}  // namespace

namespace {

class StringConsole final : public trelm::Console {
public:
    void writeOut(std::string_view utf8) override { out.append(utf8); }
    void writeError(std::string_view utf8) override { error.append(utf8); }
    std::string out;
    std::string error;
};

TEST(Follow, ReadsABackupMadeAfterTheInputsWereListedBeforeTheLiveLog) {
    TempFolder folder;
    const fs::path live = folder / "Trelm.log";
    // Listed while the live log held record 1; a rotation then moved it to a
    // backup and record 2 began the live log again.
    trelm::SourceList sources;
    sources.live = live;
    sources.folder = folder.path();
    sources.liveStem = "Trelm";
    writeFile(folder / "Trelm 10-10-2021 07-30-00.log", std::string(kMark) + lineBytes(1));
    writeFile(live, std::string(kMark) + lineBytes(2));

    StringConsole console;
    trelm::OutputBuffer out(console);
    trelm::RawWriter writer(out, false);
    trelm::RecordFilter filter;
    trelm::LineProcessor lines(filter, writer);
    trelm::LogReader reader(lines, writer, out, console);
    TestPlatform platform;
    trelm::LogFollower follower(reader, sources, platform, 1);
    follower.readPresent();
    out.flush();
    EXPECT_EQ(joined(shownRecords(linesOf(console.out))), "1,2");
    EXPECT_EQ(console.error, "");
}

}  // namespace

namespace {

// Records of one shape and length, whose last bytes are all alike: a log
// that changed under the follower looks, by its last 64 bytes, unchanged.
std::string alike(unsigned number) {
    RecordFields fields;
    fields.time = "10/10/21 07:10:00:" + std::to_string(100 + number);
    fields.message = "record " + std::to_string(10 + number) + " " + std::string(60, '=');
    return utf16le(recordLine(fields)) + std::string(kLineEnd16, 4);
}

std::string alikeLog(unsigned from, unsigned to) {
    std::string bytes(kMark);
    for (unsigned n = from; n <= to; ++n) bytes += alike(n);
    return bytes;
}

struct ChangedLogCase {
    const char* name;
    // What happens to the log between two looks (live log, its folder).
    std::function<void(const fs::path&, const fs::path&)> change;
    const char* shown;
    const char* said;  // a part of the one line about it, or "" for none
};

void PrintTo(const ChangedLogCase& c, std::ostream* os) { *os << c.name; }

class FollowChangedLog : public ::testing::TestWithParam<ChangedLogCase> {};

TEST_P(FollowChangedLog, ShowsEveryRecordOnceOrSaysWhy) {
    const ChangedLogCase& c = GetParam();
    TempFolder folder;
    const fs::path live = folder / "Trelm.log";
    writeFile(live, alikeLog(1, 4));
    TestPlatform platform;
    platform.onPause = [&](unsigned pause) {
        if (pause == 0) c.change(live, folder.path());
        return pause < 12;
    };
    const RunResult result = runReader({"--raw", "--follow", "--poll-ms", "1000", folder.text()}, platform);
    EXPECT_EQ(result.exitCode, 0) << result.error;
    EXPECT_EQ(joined(shownRecords(result.lines())), c.shown) << result.out;
    if (*c.said == '\0') {
        EXPECT_EQ(result.error, "");
    } else {
        EXPECT_NE(result.error.find(c.said), std::string::npos) << result.error;
        EXPECT_EQ(linesOf(result.error).size(), 1u) << result.error;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FollowChangedLog,
    ::testing::Values(
        ChangedLogCase{"RotatedAndRegrownPastTheReadPosition",
                       [](const fs::path& live, const fs::path& folder) {
                           appendFile(live, alike(5) + alike(6));
                           fs::copy_file(live, folder / "Trelm 10-10-2021 07-30-00.log");
                           writeFile(live, alikeLog(7, 14));
                       },
                       "11,12,13,14,15,16,17,18,19,20,21,22,23,24", ""},
        ChangedLogCase{"DeletedAndMadeAgainLonger",
                       [](const fs::path& live, const fs::path&) {
                           fs::remove(live);
                           writeFile(live, alikeLog(7, 14));
                       },
                       // Another file under the name, or (its number used again) one emptied without a backup.
                       "11,12,13,14,17,18,19,20,21,22,23,24", "may be missing"},
        ChangedLogCase{"CutBackToItsFirstHalfAndAppendedTo",
                       [](const fs::path& live, const fs::path&) {
                           std::string bytes = alikeLog(1, 2);
                           writeFile(live, bytes + alike(5) + alike(6));
                       },
                       "11,12,13,14,15,16", "cut back"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

TEST(Follow, ReadsTheBackupOfARotationThatCameWhileTheLiveLogWasEmpty) {
    TempFolder folder;
    writeStandardFixture(folder);
    const fs::path live = folder / "Trelm.log";
    const RunResult result = follow(folder, [&](unsigned pause) {
        if (pause == 0) {
            appendFile(live, kLineEndBytes + lineBytes(10));
            fs::copy_file(live, folder / "Trelm 10-10-2021 07-20-00.log");
            writeFile(live, std::string());  // emptied, nothing written yet
        } else if (pause == 1) {
            // Filled and rotated again before the next look.
            writeFile(live, std::string(kMark) + lineBytes(11));
            fs::copy_file(live, folder / "Trelm 10-10-2021 07-30-00.log");
            writeFile(live, std::string(kMark) + lineBytes(12));
        }
        return pause < 3;
    });
    EXPECT_EQ(result.exitCode, 0) << result.error;
    EXPECT_EQ(joined(shownRecords(result.lines())), "1,2,3,4,5,6,X,7,8,9,10,11,12");
    EXPECT_EQ(result.lines(), runReader({"--raw", folder.text()}).lines());
}

TEST(Follow, ReadsABackupNamedBeforeItsLogWasEmptiedOnce) {
    TempFolder folder;
    writeStandardFixture(folder);
    const fs::path live = folder / "Trelm.log";
    const fs::path second = folder / "Trelm 10-10-2021 07-30-00.log";
    const RunResult result = follow(folder, [&](unsigned pause) {
        if (pause == 0) {
            appendFile(live, kLineEndBytes + lineBytes(10));
            fs::copy_file(live, folder / "Trelm 10-10-2021 07-20-00.log");
            writeFile(live, std::string(kMark) + lineBytes(11));
            // The next rotation names its copy before its last step.
            fs::copy_file(live, second);
        } else if (pause == 1) {
            appendFile(live, lineBytes(12));
        } else if (pause == 2) {
            fs::remove(second);
            fs::copy_file(live, second);
            writeFile(live, std::string(kMark) + lineBytes(13));
        }
        return pause < 4;
    });
    EXPECT_EQ(result.exitCode, 0) << result.error;
    EXPECT_EQ(joined(shownRecords(result.lines())), "1,2,3,4,5,6,X,7,8,9,10,11,12,13");
    EXPECT_EQ(result.lines(), runReader({"--raw", folder.text()}).lines());
}

}  // namespace
