/*
 * Runs a real log target against a temporary folder and checks what placement does with the file
 * already at its path. A missing or empty log gets the two-byte mark, a marked one is kept and
 * appended to, and one that lacks the mark or is read-only is first renamed to a dated backup.
 * Tests that need only placement use placedTarget; those that also write use openTarget, which
 * initializes as well. The fake clock fixes the stamp, so backup names can be spelled out in full.
 * The last tests call makeBackupName directly and compare it with the log grammar's own formatter.
 */
#include "logformat/BackupName.h"
#include "LogFileFixture.h"
#include "OlderRuleRotation.h"
#include "logging/targets/BackupFiles.h"

#include <windows.h>

namespace {

using testing_support::Bytes;
using testing_support::fileExists;
using testing_support::readBytes;
using testing_support::writeBytes;

using PlacementTest = LogFileTest;

// Whether a mutex of that name exists (ours, once the target has opened it).
bool mutexExists(const std::wstring& name) {
    // Opens and never creates: creating would make the mutex itself and so answer yes every time.
    // The handle is closed on return, so the probe does not keep the mutex alive for a later check
    // that it is gone.
    const platform::UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
    return mutex.valid();
}

TEST_F(PlacementTest, FirstUseCreatesTheMarkedFileAndInitializeKeepsItOpen) {
    auto target = placedTarget();
    EXPECT_TRUE(target->enabled());
    EXPECT_EQ(target->filePath(), logPath());
    EXPECT_EQ(target->fileName(), bareName);
    EXPECT_EQ(readBytes(logPath()), kMarkOnly);
    // Placement keeps no handle: the file can be renamed.
    ASSERT_TRUE(::MoveFileW(logPath().c_str(), temp.file(L"moved.log").c_str()));
    // Moved back so that initialize finds the file that placement made.
    ASSERT_TRUE(::MoveFileW(temp.file(L"moved.log").c_str(), logPath().c_str()));

    ASSERT_TRUE(target->initialize());
    EXPECT_TRUE(target->isOpen());
    EXPECT_TRUE(mutexExists(bareName));
    // The rename now fails because the target holds the file open without sharing deletion, which
    // a rename needs.
    EXPECT_FALSE(::MoveFileW(logPath().c_str(), temp.file(L"moved.log").c_str()));

    // A repeated initialize opens nothing new.
    DWORD handles = 0;
    // isOpen would look the same if a second file or mutex handle leaked, so the process's handle
    // count is compared instead.
    ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &handles));
    ASSERT_TRUE(target->initialize());
    DWORD again = 0;
    ASSERT_TRUE(::GetProcessHandleCount(::GetCurrentProcess(), &again));
    EXPECT_EQ(again, handles);

    EXPECT_TRUE(target->uninitialize());
    EXPECT_FALSE(target->isOpen());
    // A named mutex lasts as long as some handle to it is open, so its absence shows that the
    // target closed its own.
    EXPECT_FALSE(mutexExists(bareName));
    EXPECT_TRUE(::MoveFileW(logPath().c_str(), temp.file(L"moved.log").c_str()));
}

TEST_F(PlacementTest, EmptyFileIsANewLogThatGetsItsMark) {
    writeBytes(logPath(), {});
    auto target = placedTarget();
    EXPECT_TRUE(target->enabled());
    // The pattern asks for a space in the name, which a dated backup has before its stamp.
    EXPECT_TRUE(testing_support::filesMatching(temp.path(), L"* *.log").empty());
    EXPECT_EQ(readBytes(logPath()), kMarkOnly);
}

struct ForeignStart {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores.
    const char* label;
    Bytes content;
};

class ForeignFileTest : public LogFileTest, public ::testing::WithParamInterface<ForeignStart> {};

TEST_P(ForeignFileTest, IsMovedAsideAndReplacedByAMarkedFile) {
    writeBytes(logPath(), GetParam().content);
    auto target = placedTarget();
    EXPECT_TRUE(target->enabled());
    // Dropping four characters removes ".log", so that the stamp goes between the stem and the
    // extension.
    const std::wstring backup = temp.file(bareName.substr(0, bareName.size() - 4) + L" 1-21-2021 15-04-05.log");
    ASSERT_TRUE(fileExists(backup));
    EXPECT_EQ(readBytes(backup), GetParam().content);
    EXPECT_EQ(readBytes(logPath()), kMarkOnly);
}

// The near misses matter most: the big-endian mark is the same two bytes swapped, and the single
// 0xFF is only the first half of the mark, which a comparison of just the bytes present would
// accept.
INSTANTIATE_TEST_SUITE_P(
    WithoutLittleEndianMark, ForeignFileTest,
    ::testing::Values(ForeignStart{"utf8_mark", {0xEF, 0xBB, 0xBF, 'h', 'i'}},
                      ForeignStart{"plain_text", {'a', 'b', 'c'}},
                      ForeignStart{"big_endian_mark", {0xFE, 0xFF, 0x00, 'h'}},
                      ForeignStart{"one_byte", {0xFF}}),
    [](const ::testing::TestParamInfo<ForeignStart>& info) { return std::string(info.param.label); });

// A writer of the older rule empties the log without its mark and writes on
// into it: once no writer holds it, the next of ours moves it aside under
// the second's dated name. A writer of the older rule that rotates within
// that second copies into the same name from its start: the moved log is
// held as a backup of ours is, so that copy fails and nothing is overwritten.
TEST_F(PlacementTest, ALogMovedAsideIsHeldAgainstAnOlderRuleRotationWithinItsSecond) {
    const std::wstring text = L"older rule's record\r\n";
    Bytes older;
    // Each character is stored low byte first, so 'o' becomes 6F 00. No mark is put in front,
    // which is what makes the target treat the file as foreign.
    for (wchar_t c : text) {
        older.push_back(static_cast<unsigned char>(c & 0xFF));
        older.push_back(static_cast<unsigned char>(c >> 8));
    }
    writeBytes(logPath(), older);
    auto target = openTarget();
    const std::wstring backup = temp.file(bareName.substr(0, bareName.size() - 4) + L" 1-21-2021 15-04-05.log");
    ASSERT_TRUE(fileExists(backup));
    write(*target, 30, L"after the move");

    // Tried while the target is still open, since its hold on the backup is what makes this fail.
    EXPECT_FALSE(testing_support::olderRuleRotation(logPath(), backup));
    EXPECT_EQ(readBytes(backup), older);
    EXPECT_EQ(messageOf(lines().back()), L"after the move");
    // Let go at the target's end, past the second it was named in.
    target->uninitialize();
    EXPECT_TRUE(openableSharingNothing(backup));
    EXPECT_EQ(readBytes(backup), older);
}

TEST_F(PlacementTest, MarkedFileIsKeptAndAppendedTo) {
    // The mark, then "ok" and a line end at two bytes a character, low byte first.
    const Bytes existing = {0xFF, 0xFE, 'o', 0, 'k', 0, '\r', 0, '\n', 0};
    writeBytes(logPath(), existing);
    auto target = openTarget();
    write(*target, 30, L"next");
    target->uninitialize();
    const auto all = lines();
    ASSERT_EQ(all.size(), 2u);
    // Compared whole, because this line has no separators and messageOf would return its "<not a
    // record>" text.
    EXPECT_EQ(all[0], L"ok");
    EXPECT_EQ(messageOf(all[1]), L"next");
    EXPECT_TRUE(testing_support::filesMatching(temp.path(), L"* *.log").empty());
}

// A log made read-only cannot be written (Windows refuses it, and so does
// Wine run as a user): no writer could log at all. It is kept whole under a
// backup's name, a new log is begun, and its first batch says where the old
// log went.
TEST_F(PlacementTest, AReadOnlyLogIsKeptAsABackupAndANewLogBegunThatSaysSo) {
    if (!readOnlyFilesAreRefused()) {
        GTEST_SKIP() << kReadOnlyWritten;
    }
    const Bytes existing = {0xFF, 0xFE, 'o', 0, 'k', 0, '\r', 0, '\n', 0};
    writeBytes(logPath(), existing);
    ASSERT_TRUE(::SetFileAttributesW(logPath().c_str(), FILE_ATTRIBUTE_READONLY));
    auto target = openTarget();
    write(*target, 30, L"next");
    target->uninitialize();

    // Kept as a bare name because the notice in the new log quotes it without its folder.
    const std::wstring keptAs = bareName.substr(0, bareName.size() - 4) + L" 1-21-2021 15-04-05.log";
    ASSERT_TRUE(fileExists(temp.file(keptAs))) << "the read-only log was not kept aside";
    EXPECT_EQ(readBytes(temp.file(keptAs)), existing);
    const auto all = lines();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NE(all[0].find(L"| [WARN] |"), std::wstring::npos);
    EXPECT_EQ(messageOf(all[0]), L"The log file was read-only and could not be written: it is kept as \"" + keptAs +
                                     L"\", and this log was begun anew.");
    EXPECT_EQ(messageOf(all[1]), L"next");
    ::SetFileAttributesW(temp.file(keptAs).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(PlacementTest, ForeignFileStaysWhenItsBackupNameIsTaken) {
    writeBytes(logPath(), {'a'});
    const std::wstring backup = temp.file(bareName.substr(0, bareName.size() - 4) + L" 1-21-2021 15-04-05.log");
    writeBytes(backup, {'b'});
    auto target = placedTarget();
    EXPECT_TRUE(target->enabled());
    // Neither file changes: the rename does not replace an existing backup, and the target stays
    // enabled with the unmarked log in place.
    EXPECT_EQ(readBytes(logPath()), Bytes{'a'});
    EXPECT_EQ(readBytes(backup), Bytes{'b'});
}

TEST_F(PlacementTest, NamesThatAreNotBareFileNamesDisableTheTarget) {
    // The second name has no backslash, only a drive prefix, so a check for separators alone would
    // let it through.
    for (const wchar_t* name : {L"sub\\Trelm.log", L"C:Trelm.log"}) {
        yarv::LogTargetDefault target(clock);
        EXPECT_FALSE(target.setLogFile(L"", name));
        EXPECT_FALSE(target.enabled());
        // A target that was never placed falls back to a default name here; one whose name was
        // refused must not.
        EXPECT_FALSE(target.initialize());
        EXPECT_FALSE(target.isOpen());
    }
}

TEST_F(PlacementTest, PathsBeyondTheBufferFailCleanly) {
    // A folder that fits on its own, but not with the file name.
    const std::wstring folder = temp.path() + std::wstring(255 - temp.path().size(), L'd');
    // The folder is filled up to 255 characters, so even the nine of "Trelm.log" would take the
    // path past the 260 of MAX_PATH. The filling needs a temporary path shorter than 255, or the
    // subtraction wraps.
    yarv::LogTargetDefault target(clock);
    EXPECT_FALSE(target.setLogFile(folder, bareName));
    EXPECT_FALSE(target.enabled());

    yarv::LogTargetDefault longer(clock);
    EXPECT_FALSE(longer.setLogFile(temp.path() + std::wstring(400, L'e'), bareName));
    EXPECT_FALSE(longer.initialize());

    // Without placement, initialize looks in the temporary folder itself.
    testing_support::ScopedTempVariables tooLong(temp.path() + std::wstring(300, L'x') + L"\\");
    yarv::LogTargetDefault unplaced(clock);
    EXPECT_FALSE(unplaced.initialize());
}

TEST_F(PlacementTest, NoTemporaryFolderMeansNoLogRatherThanOneInTheCurrentFolder) {
    testing_support::ScopedTempVariables tooLong(temp.path() + std::wstring(300, L'x') + L"\\");
    yarv::LogTargetDefault target(clock);
    EXPECT_FALSE(target.setLogFile(L"", bareName));
    EXPECT_FALSE(target.enabled());
    EXPECT_FALSE(target.initialize());
    wchar_t current[MAX_PATH];
    ASSERT_NE(::GetCurrentDirectoryW(MAX_PATH, current), 0u);
    // An empty folder joined to a bare name gives a relative path, which Windows resolves against
    // the current folder, so a stray log would turn up here.
    EXPECT_FALSE(fileExists(std::wstring(current) + L"\\" + bareName));
}

TEST_F(PlacementTest, MissingTempFolderIsCreated) {
    // Two levels are missing, and CreateDirectoryW makes only the last one of a path, so the
    // parent has to be created first.
    const std::wstring nested = temp.path() + L"a\\b\\";
    testing_support::ScopedTempVariables moved(nested);
    auto target = placedTarget();
    EXPECT_TRUE(target->enabled());
    EXPECT_EQ(readBytes(nested + bareName), kMarkOnly);
}

TEST_F(PlacementTest, TempFolderThatCannotBeCreatedDisablesTheTarget) {
    // A plain file stands where a parent folder is needed, so creation fails whatever rights the
    // user has.
    writeBytes(temp.file(L"plainfile"), {'x'});
    testing_support::ScopedTempVariables blocked(temp.file(L"plainfile") + L"\\sub\\");
    auto target = placedTarget();
    EXPECT_FALSE(target->enabled());
    EXPECT_FALSE(target->initialize());
}

TEST_F(PlacementTest, InitializeWithoutPlacementUsesTheTempFolder) {
    yarv::LogTargetDefault target(clock);
    ASSERT_TRUE(target.initialize());
    EXPECT_EQ(target.filePath(), temp.file(L"Yarv.log"));
    EXPECT_EQ(readBytes(temp.file(L"Yarv.log")), kMarkOnly);
}

struct BackupNameCase {
    const char* label;
    WORD year, month, day, hour, minute, second;
    const wchar_t* path;
    const wchar_t* expected;
};

class BackupNameTest : public LogFileTest, public ::testing::WithParamInterface<BackupNameCase> {};

TEST_P(BackupNameTest, DateAndTimeGoBeforeTheExtension) {
    const BackupNameCase& c = GetParam();
    clock.setLocal(c.year, c.month, c.day, c.hour, c.minute, c.second);
    // A copy, because makeBackupName rewrites the path in place.
    std::wstring path = c.path;
    EXPECT_TRUE(yarv::targets::makeBackupName(path, clock));
    EXPECT_EQ(path, c.expected);
}

// Month and day are not padded but the time is, on a 24-hour clock: 2021, 5, 3, 9, 3, 7 gives
// "5-3-2021 09-03-07". Without an extension the stamp goes at the end.
INSTANTIATE_TEST_SUITE_P(
    Pictures, BackupNameTest,
    ::testing::Values(
        BackupNameCase{"afternoon", 2021, 1, 21, 15, 4, 5, L"C:\\Users\\u\\AppData\\Local\\Temp\\Trelm.log",
                       L"C:\\Users\\u\\AppData\\Local\\Temp\\Trelm 1-21-2021 15-04-05.log"},
        BackupNameCase{"morning_no_leading_zeros", 2021, 5, 3, 9, 3, 7, L"C:\\t\\Trelm.log",
                       L"C:\\t\\Trelm 5-3-2021 09-03-07.log"},
        BackupNameCase{"midnight", 2024, 12, 31, 0, 0, 0, L"C:\\t\\Trelm.log", L"C:\\t\\Trelm 12-31-2024 00-00-00.log"},
        BackupNameCase{"no_extension", 2021, 5, 3, 9, 3, 7, L"C:\\t\\Trelm", L"C:\\t\\Trelm 5-3-2021 09-03-07"}),
    [](const ::testing::TestParamInfo<BackupNameCase>& info) { return std::string(info.param.label); });

// The writer's numbered names are the names the log's grammar reads back.
TEST_P(BackupNameTest, NumberedNamesAreTheGrammarsOwn) {
    const BackupNameCase& c = GetParam();
    clock.setLocal(c.year, c.month, c.day, c.hour, c.minute, c.second);
    const trelm::BackupStamp stamp{c.year, c.month, c.day, c.hour, c.minute, c.second};
    // Both ends of the numbering, and the first step after the start.
    for (const unsigned number : {1u, 2u, trelm::kBackupNumberLimit}) {
        std::wstring path = L"C:\\t\\Trelm.log";
        ASSERT_TRUE(yarv::targets::makeBackupName(path, clock, number));
        const std::string expected = "C:\\t\\" + trelm::formatBackupName("Trelm", stamp, number);
        // Widening character by character is enough because the name is plain ASCII.
        EXPECT_EQ(path, std::wstring(expected.begin(), expected.end()));
    }
}

TEST_F(PlacementTest, BackupNameThatWouldNotFitIsEmpty) {
    // The path alone has 3 + 240 + 4 = 247 characters and would fit in MAX_PATH; the 19 of "
    // 1-21-2021 15-04-05" bring it to 266.
    std::wstring path = L"C:\\" + std::wstring(240, L'n') + L".log";
    EXPECT_FALSE(yarv::targets::makeBackupName(path, clock));
    // A failure clears the path, so a caller cannot mistake the unchanged log name for a backup's.
    EXPECT_TRUE(path.empty());
}

}  // namespace
