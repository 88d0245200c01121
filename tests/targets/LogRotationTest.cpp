#include "LogFileFixture.h"

#include <windows.h>

namespace {

using testing_support::Bytes;
using testing_support::fileExists;
using testing_support::fileSize;
using testing_support::readBytes;
using testing_support::setFileSize;
using testing_support::writeBytes;

constexpr long long kLimit = 10485760;

class RotationTest : public LogFileTest {
protected:
    std::wstring backupPath(const wchar_t* stamp = L"1-21-2021 15-04-05") const {
        return temp.file(bareName.substr(0, bareName.size() - 4) + L" " + stamp + L".log");
    }

    // A marked log of exactly `size` bytes whose content can be recognised.
    void makeLog(long long size) {
        writeBytes(logPath(), {0xFF, 0xFE, 'x', 0, 'y', 0});
        setFileSize(logPath(), size);
    }
};

TEST_F(RotationTest, FileBelowTheLimitIsLeftAlone) {
    auto target = placedTarget();
    makeLog(kLimit - 1);
    EXPECT_TRUE(target->checkSizeAndRotate());
    EXPECT_EQ(fileSize(logPath()), kLimit - 1);
    EXPECT_FALSE(fileExists(backupPath()));
}

TEST_F(RotationTest, FileAtTheLimitIsCopiedWholeAndEmptiedBehindItsMark) {
    auto target = placedTarget();
    makeLog(kLimit);
    const Bytes original = readBytes(logPath());
    ASSERT_TRUE(target->initialize());  // initialize runs the check under the mutex
    EXPECT_EQ(readBytes(backupPath()), original);
    EXPECT_EQ(readBytes(logPath()), kMarkOnly);

    // The emptied file is the log again: later openings do not move it aside.
    write(*target, 30, L"after");
    target->uninitialize();
    clock.setLocal(2021, 1, 21, 15, 4, 6);
    auto again = openTarget();
    write(*again, 30, L"reopened");
    again->uninitialize();
    EXPECT_FALSE(fileExists(backupPath(L"1-21-2021 15-04-06")));
    const auto all = lines();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(messageOf(all[0]), L"after");
    EXPECT_EQ(messageOf(all[1]), L"reopened");
}

TEST_F(RotationTest, BackupNameTakenWithinTheSecondTruncatesNothing) {
    auto target = placedTarget();
    makeLog(kLimit);
    writeBytes(backupPath(), {'o', 'l', 'd'});
    EXPECT_FALSE(target->checkSizeAndRotate());
    EXPECT_EQ(fileSize(logPath()), kLimit);
    EXPECT_EQ(readBytes(backupPath()), (Bytes{'o', 'l', 'd'}));

    // The next second has a free name.
    clock.setLocal(2021, 1, 21, 15, 4, 6);
    EXPECT_TRUE(target->checkSizeAndRotate());
    EXPECT_EQ(fileSize(backupPath(L"1-21-2021 15-04-06")), kLimit);
    EXPECT_EQ(readBytes(logPath()), kMarkOnly);
}

TEST_F(RotationTest, CopyNeverWritesIntoAnExistingFileNorLeavesAPartialOne) {
    yarv::LogTargetDefault target(clock);
    writeBytes(temp.file(L"source"), {'1', '2', '3'});
    writeBytes(temp.file(L"taken"), {'a'});
    EXPECT_FALSE(target.copyFileContents(temp.file(L"source"), temp.file(L"taken")));
    EXPECT_EQ(readBytes(temp.file(L"taken")), Bytes{'a'});

    EXPECT_FALSE(target.copyFileContents(temp.file(L"missing"), temp.file(L"copy1")));
    EXPECT_FALSE(fileExists(temp.file(L"copy1")));

    // Exactly one block, then a block and a bit.
    for (const long long size : {4096LL, 4097LL, 0LL}) {
        setFileSize(temp.file(L"source"), size);
        const std::wstring copy = temp.file(L"copy-" + std::to_wstring(size));
        EXPECT_TRUE(target.copyFileContents(temp.file(L"source"), copy));
        EXPECT_EQ(readBytes(copy), readBytes(temp.file(L"source")));
    }
}

TEST_F(RotationTest, SizeCheckRunsWithTheRecordAfterOneStampedAnHourLater) {
    auto target = openTarget();  // checked at initialize, at clock.nowMs()
    const std::uint64_t start = clock.nowMs();
    setFileSize(logPath(), kLimit + 100);

    write(*target, 30, L"a few minutes on", start + 300000);
    write(*target, 30, L"an hour and more after the check", start + 4000000);
    EXPECT_EQ(target->lastSizeCheckTime(), static_cast<std::int64_t>(start / 1000));
    EXPECT_FALSE(fileExists(backupPath()));

    // Its predecessor lies over an hour after the check: this record checks.
    write(*target, 30, L"next", start + 4001000);
    EXPECT_TRUE(fileExists(backupPath()));
    EXPECT_EQ(target->lastSizeCheckTime(), static_cast<std::int64_t>(start / 1000) + 4000);
    const auto all = lines();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(messageOf(all[0]), L"next");
}

TEST_F(RotationTest, FailedRotationWaitsAMinuteOfRecordTime) {
    auto target = openTarget();
    const std::uint64_t start = clock.nowMs();
    setFileSize(logPath(), kLimit);
    writeBytes(backupPath(), {'o'});  // the backup name of this second is taken

    // Each record's check looks at the time of the record before it.
    write(*target, 30, L"one", start + 3600000);
    write(*target, 30, L"two", start + 3601000);  // checks and fails
    EXPECT_EQ(target->lastSizeCheckTime(), static_cast<std::int64_t>(start / 1000) + 3600);
    clock.setLocal(2021, 1, 21, 15, 4, 6);
    write(*target, 30, L"three", start + 3602000);
    write(*target, 30, L"four", start + 3660000);
    EXPECT_FALSE(fileExists(backupPath(L"1-21-2021 15-04-06")));
    write(*target, 30, L"five", start + 3661000);  // a minute after the failure
    EXPECT_TRUE(fileExists(backupPath(L"1-21-2021 15-04-06")));
    EXPECT_EQ(readBytes(backupPath()), Bytes{'o'});
}

}  // namespace
