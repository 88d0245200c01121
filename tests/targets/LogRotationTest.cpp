#include "LogFileFixture.h"
#include "logging/targets/LogTargetConstants.h"

#include <windows.h>

namespace {

using testing_support::Bytes;
using testing_support::fileExists;
using testing_support::fileSize;
using testing_support::readBytes;
using testing_support::setFileSize;
using testing_support::writeBytes;

constexpr long long kLimit = yarv::targets::kRotationSizeBytes;

class RotationTest : public LogFileTest {
protected:
    std::wstring backupPath(const wchar_t* stamp = L"1-21-2021 15-04-05") const {
        return temp.file(bareName.substr(0, bareName.size() - 4) + L" " + stamp + L".log");
    }

    // The messages of the records in a file (filler is no record).
    static std::vector<std::wstring> messagesIn(const std::wstring& path) {
        std::vector<std::wstring> messages;
        for (const auto& line : testing_support::logLines(path)) {
            if (line.find(L" | [") != std::wstring::npos) {
                messages.push_back(messageOf(line));
            }
        }
        return messages;
    }
    // The messages of the backups named, then of the log: every record once, in order.
    std::vector<std::wstring> messagesEverywhere(std::initializer_list<std::wstring> backups) const {
        std::vector<std::wstring> all;
        for (const auto& backup : backups) {
            const auto some = messagesIn(backup);
            all.insert(all.end(), some.begin(), some.end());
        }
        const auto live = messagesIn(logPath());
        all.insert(all.end(), live.begin(), live.end());
        return all;
    }
    using Messages = std::vector<std::wstring>;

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
    ASSERT_TRUE(awaitRotation(backupPath()));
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
    ASSERT_TRUE(awaitRotation(backupPath()));
    EXPECT_EQ(messagesEverywhere({backupPath()}),
              (Messages{L"a few minutes on", L"an hour and more after the check", L"next"}));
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
    EXPECT_TRUE(awaitRotation(backupPath(L"1-21-2021 15-04-06")));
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
    ASSERT_TRUE(awaitRotation(backupPath()));
    target->uninitialize();
    EXPECT_EQ(messagesEverywhere({backupPath()}), (Messages{L"one", L"two", L"three", L"four", L"five"}));
}

TEST_F(RotationTest, ABusyProcessChecksTheSizeOnceItHasWrittenAMebibyte) {
    auto target = openTarget();
    setFileSize(logPath(), kLimit - 4096);
    const std::wstring text(5000, L'm');  // over 10,000 bytes a record
    unsigned written = 0;
    // The rotation is claimed within the call that finds the file full.
    for (; written < 200 && !fileExists(backupPath()) && !fileExists(logPath() + L".rotating"); ++written) {
        write(*target, 30, text.c_str());  // all in the same second as the last check
    }
    ASSERT_TRUE(awaitRotation(backupPath()));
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
        ASSERT_TRUE(awaitRotation(backupPath()));
        write(*target, 30, L"three", start + 3602000);
        ::UnmapViewOfFile(view);
    }
    // The file still holds what its backup holds; the records go on behind it.
    EXPECT_GT(fileSize(logPath()), kLimit);
    // A minute of record time later the next backup takes only what followed the first.
    clock.setLocal(2021, 1, 21, 15, 5, 5);
    write(*target, 30, L"four", start + 3662000);
    write(*target, 30, L"five", start + 3663000);
    ASSERT_TRUE(awaitRotation(backupPath(L"1-21-2021 15-05-05")));
    target->uninitialize();
    EXPECT_EQ(messagesEverywhere({backupPath(), backupPath(L"1-21-2021 15-05-05")}),
              (Messages{L"one", L"two", L"three", L"four", L"five"}));
    EXPECT_LT(fileSize(logPath()), 4096);
}

}  // namespace
