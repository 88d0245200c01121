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

TEST_F(RotationTest, SizeCheckRunsWithTheRecordAfterOneStampedAnHourLater) {
    auto target = openTarget();  // checked at initialize, at clock.nowMs()
    const std::uint64_t start = clock.nowMs();
    setFileSize(logPath(), kLimit + 100);

    write(*target, 30, L"a few minutes on", start + 300000);
    write(*target, 30, L"an hour and more after the check", start + 4000000);
    EXPECT_FALSE(fileExists(backupPath()));

    // Its predecessor lies over an hour after the check: this record checks.
    write(*target, 30, L"next", start + 4001000);
    EXPECT_TRUE(fileExists(backupPath()));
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
    EXPECT_GT(fileSize(logPath()), kLimit);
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

TEST_F(RotationTest, TruncationThatFailsUnderAMappedReaderLosesNothing) {
    auto target = openTarget();
    const std::uint64_t start = clock.nowMs();
    setFileSize(logPath(), kLimit);
    write(*target, 30, L"one", start + 3600000);
    {
        // A reader that maps the file: it can be copied, not emptied.
        platform::UniqueHandle reader(::CreateFileW(logPath().c_str(), GENERIC_READ,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(reader.valid());
        platform::UniqueHandle mapping(::CreateFileMappingW(reader.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
        ASSERT_TRUE(mapping.valid());
        const void* view = ::MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
        ASSERT_NE(view, nullptr);
        write(*target, 30, L"two", start + 3601000);  // checks: backs up, cannot empty
        write(*target, 30, L"three", start + 3602000);
        ::UnmapViewOfFile(view);
    }
    ASSERT_TRUE(fileExists(backupPath()));
    EXPECT_EQ(messageOf(testing_support::logLines(backupPath()).back()), L"one");
    // A minute of record time later the next backup takes only what followed the first.
    clock.setLocal(2021, 1, 21, 15, 5, 5);
    write(*target, 30, L"four", start + 3662000);
    write(*target, 30, L"five", start + 3663000);
    target->uninitialize();
    const auto second = testing_support::logLines(backupPath(L"1-21-2021 15-05-05"));
    std::vector<std::wstring> messages;
    for (const auto& line : second) {
        messages.push_back(messageOf(line));
    }
    EXPECT_EQ(messages, (std::vector<std::wstring>{L"two", L"three", L"four"}));
    const auto live = lines();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(messageOf(live[0]), L"five");
}

}  // namespace
