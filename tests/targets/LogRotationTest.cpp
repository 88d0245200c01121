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
    constexpr auto kBlock = static_cast<long long>(yarv::targets::kCopyBlockBytes);
    for (const long long size : {kBlock, kBlock + 1, 0LL}) {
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

TEST_F(RotationTest, BackupNameTakenIsTriedAgainTheNextSecond) {
    auto target = openTarget();
    const std::uint64_t start = clock.nowMs();
    setFileSize(logPath(), kLimit);
    writeBytes(backupPath(), {'o'});  // the backup name of this second is taken

    // Each record's check looks at the time of the record before it.
    write(*target, 30, L"one", start + 3600000);
    write(*target, 30, L"two", start + 3600500);  // checks and finds the name taken
    EXPECT_EQ(target->lastSizeCheckTime(), static_cast<std::int64_t>(start / 1000) + 3600);
    clock.setLocal(2021, 1, 21, 15, 4, 6);
    write(*target, 30, L"three", start + 3601000);  // still within the second of the failure
    EXPECT_FALSE(fileExists(backupPath(L"1-21-2021 15-04-06")));
    write(*target, 30, L"four", start + 3602000);  // the next second
    EXPECT_TRUE(fileExists(backupPath(L"1-21-2021 15-04-06")));
    EXPECT_EQ(readBytes(backupPath()), Bytes{'o'});
}

TEST_F(RotationTest, CopyThatCannotBeMadeIsNotRetriedByTheNextRecords) {
    auto target = openTarget();
    const std::uint64_t start = clock.nowMs();
    setFileSize(logPath(), kLimit);
    // A folder where the copy is made: nothing can be written there.
    ASSERT_TRUE(::CreateDirectoryW((logPath() + L".rotating").c_str(), nullptr));

    write(*target, 30, L"one", start + 3600000);
    write(*target, 30, L"two", start + 3601000);  // checks and fails
    EXPECT_FALSE(fileExists(backupPath()));
    ::RemoveDirectoryW((logPath() + L".rotating").c_str());
    write(*target, 30, L"three", start + 3602000);
    write(*target, 30, L"four", start + 3660000);
    EXPECT_FALSE(fileExists(backupPath()));
    write(*target, 30, L"five", start + 3661000);
    EXPECT_TRUE(fileExists(backupPath()));
    target->uninitialize();
    const auto all = lines();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(messageOf(all[0]), L"five");
}

TEST_F(RotationTest, FailedTruncationNeverBacksTheSameContentUpTwice) {
    auto target = placedTarget();
    makeLog(kLimit);
    const Bytes original = readBytes(logPath());
    {
        // A reader that lets no one else write: the copy works, the truncation does not.
        platform::UniqueHandle reader(::CreateFileW(logPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(reader.valid());
        EXPECT_FALSE(target->checkSizeAndRotate());
    }
    EXPECT_EQ(readBytes(backupPath()), original);
    EXPECT_EQ(fileSize(logPath()), kLimit);

    // What came after the first backup is all the second one holds.
    Bytes grown = original;
    grown.insert(grown.end(), {'t', 0, 'a', 0, 'i', 0, 'l', 0});
    writeBytes(logPath(), grown);
    clock.setLocal(2021, 1, 21, 15, 4, 6);
    EXPECT_TRUE(target->checkSizeAndRotate());
    EXPECT_EQ(readBytes(backupPath(L"1-21-2021 15-04-06")), (Bytes{0xFF, 0xFE, 't', 0, 'a', 0, 'i', 0, 'l', 0}));
    EXPECT_EQ(readBytes(logPath()), kMarkOnly);
}

TEST_F(RotationTest, ABusyProcessChecksTheSizeOnceItHasWrittenAMebibyte) {
    auto target = openTarget();
    setFileSize(logPath(), kLimit - 4096);
    const std::wstring text(5000, L'm');  // over 10,000 bytes a record
    unsigned written = 0;
    for (; written < 200 && !fileExists(backupPath()); ++written) {
        write(*target, 30, text.c_str());  // all in the same second as the last check
    }
    EXPECT_TRUE(fileExists(backupPath()));
    // Rotated by the first record after the mebibyte, not an hour later.
    EXPECT_GE(written * 10000u, yarv::targets::kSizeCheckBytes);
    EXPECT_LE(written * 10000u, yarv::targets::kSizeCheckBytes + 30000u);
    EXPECT_LT(fileSize(logPath()), 20000);
}

TEST_F(RotationTest, ClockSetBackOrCorrectedFromTheFutureRestartsTheInterval) {
    auto target = openTarget();
    const auto start = static_cast<std::int64_t>(clock.nowMs() / 1000);
    auto writeAt = [&](std::int64_t second) { write(*target, 30, L"r", static_cast<std::uint64_t>(second) * 1000); };

    // Set back by two hours: the interval starts at the earlier time.
    writeAt(start - 7200);
    writeAt(start - 7199);
    EXPECT_EQ(target->lastSizeCheckTime(), start - 7200);
    writeAt(start - 3600);
    writeAt(start - 3599);
    EXPECT_EQ(target->lastSizeCheckTime(), start - 3600);

    // A date years ahead, corrected later: checks go on from the corrected time.
    const std::int64_t future = start + 10LL * 365 * 86400;
    writeAt(future);
    writeAt(future + 1);
    EXPECT_EQ(target->lastSizeCheckTime(), future);
    writeAt(start);
    writeAt(start + 1);
    EXPECT_EQ(target->lastSizeCheckTime(), start);
    setFileSize(logPath(), kLimit);
    writeAt(start + 3600);
    writeAt(start + 3601);
    EXPECT_EQ(target->lastSizeCheckTime(), start + 3600);
    EXPECT_TRUE(fileExists(backupPath()));
}

}  // namespace
