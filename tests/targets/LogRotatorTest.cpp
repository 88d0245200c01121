// The rotator and its copy, on a temporary folder of the test's own.
#include "FakeClock.h"
#include "FileContents.h"
#include "ScopedTempFolder.h"
#include "logging/targets/BackupFiles.h"
#include "logging/targets/LogRotator.h"
#include "logging/targets/LogTargetConstants.h"
#include "platform/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

namespace {

using testing_support::Bytes;
using testing_support::fileExists;
using testing_support::fileSize;
using testing_support::readBytes;
using testing_support::setFileSize;
using testing_support::writeBytes;
using yarv::targets::RotationOutcome;

constexpr long long kLimit = yarv::targets::kRotationSizeBytes;
const Bytes kMarkOnly = {0xFF, 0xFE};

class LogRotatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(file.place(temp.path(), L"Trelm.log"));
        ASSERT_TRUE(mutex.open(mutexName.c_str()));
    }

    std::wstring backupPath(const wchar_t* stamp = L"1-21-2021 15-04-05") const {
        return temp.file(std::wstring(L"Trelm ") + stamp + L".log");
    }

    // A marked log of exactly `size` bytes that ends in `tag`, so that two
    // fillings can be told apart.
    void makeLog(long long size, char tag) {
        writeBytes(file.path(), kMarkOnly);
        setFileSize(file.path(), size - 2);
        appendBytes({static_cast<unsigned char>(tag), 0});
    }
    void appendBytes(const Bytes& bytes) {
        Bytes all = readBytes(file.path());
        all.insert(all.end(), bytes.begin(), bytes.end());
        writeBytes(file.path(), all);
    }

    // What a writer and then the thread pool do: claim under the mutex, copy without it.
    RotationOutcome rotate() {
        const RotationOutcome begun = begin();
        return begun == RotationOutcome::Started ? finish() : begun;
    }
    RotationOutcome begin() {
        yarv::MutexOwnership held;
        yarv::targets::WaitBudget budget(yarv::targets::kInitializeWaitMs, false);
        EXPECT_EQ(mutex.tryAcquire(budget, held), yarv::targets::LogMutex::Wait::Acquired);
        return rotator.begin(file);
    }
    RotationOutcome finish() {
        yarv::MutexOwnership held;
        const RotationOutcome outcome = rotator.finish(file, mutex, held);
        EXPECT_TRUE(held.owned());
        return outcome;
    }

    testing_support::ScopedTempFolder temp;
    testing_support::FakeClock clock;
    yarv::targets::SharedLogFile file{clock};
    yarv::targets::LogRotator rotator{clock};
    yarv::targets::LogMutex mutex{clock};
    std::wstring mutexName = testing_support::uniqueName(L"rotator");
};

TEST_F(LogRotatorTest, FileBelowTheLimitIsLeftAlone) {
    makeLog(kLimit - 1, 'a');
    EXPECT_EQ(rotate(), RotationOutcome::BelowLimit);
    EXPECT_EQ(fileSize(file.path()), kLimit - 1);
    EXPECT_FALSE(fileExists(backupPath()));
}

TEST_F(LogRotatorTest, FullFileIsCopiedWholeAndEmptiedBehindItsMark) {
    makeLog(kLimit, 'a');
    const Bytes original = readBytes(file.path());
    EXPECT_EQ(rotate(), RotationOutcome::Rotated);
    EXPECT_EQ(readBytes(backupPath()), original);
    EXPECT_EQ(readBytes(file.path()), kMarkOnly);
    EXPECT_FALSE(fileExists(file.path() + L".rotating"));
}

TEST_F(LogRotatorTest, BackupNameTakenWithinTheSecondTruncatesNothing) {
    makeLog(kLimit, 'a');
    writeBytes(backupPath(), {'o', 'l', 'd'});
    EXPECT_EQ(rotate(), RotationOutcome::NameTaken);
    EXPECT_EQ(fileSize(file.path()), kLimit);
    EXPECT_EQ(readBytes(backupPath()), (Bytes{'o', 'l', 'd'}));
    clock.setLocal(2021, 1, 21, 15, 4, 6);
    EXPECT_EQ(rotate(), RotationOutcome::Rotated);
    EXPECT_EQ(fileSize(backupPath(L"1-21-2021 15-04-06")), kLimit);
}

// A reader that lets no one else write: the copy works, the truncation does not.
platform::UniqueHandle holdWithoutWriteSharing(const std::wstring& path) {
    return platform::UniqueHandle(
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

TEST_F(LogRotatorTest, AfterAFailedTruncationTheNextBackupHoldsOnlyWhatFollowed) {
    makeLog(kLimit, 'a');
    const Bytes original = readBytes(file.path());
    {
        const auto reader = holdWithoutWriteSharing(file.path());
        ASSERT_TRUE(reader.valid());
        EXPECT_EQ(rotate(), RotationOutcome::Failed);
    }
    EXPECT_EQ(readBytes(backupPath()), original);
    appendBytes({'t', 0, 'a', 0, 'i', 0, 'l', 0});
    clock.setLocal(2021, 1, 21, 15, 4, 6);
    EXPECT_EQ(rotate(), RotationOutcome::Rotated);
    EXPECT_EQ(readBytes(backupPath(L"1-21-2021 15-04-06")), (Bytes{0xFF, 0xFE, 't', 0, 'a', 0, 'i', 0, 'l', 0}));
    EXPECT_EQ(readBytes(file.path()), kMarkOnly);
}

TEST_F(LogRotatorTest, AfterAFailedTruncationAndAPeersRotationTheNextBackupIsWhole) {
    makeLog(kLimit, 'a');
    {
        const auto reader = holdWithoutWriteSharing(file.path());
        ASSERT_TRUE(reader.valid());
        EXPECT_EQ(rotate(), RotationOutcome::Failed);
    }
    // A peer rotated the file meanwhile, and it filled up again, past where our backup ended.
    makeLog(kLimit + 4096, 'b');
    const Bytes refilled = readBytes(file.path());
    clock.setLocal(2021, 1, 21, 15, 4, 6);
    EXPECT_EQ(rotate(), RotationOutcome::Rotated);
    EXPECT_EQ(readBytes(backupPath(L"1-21-2021 15-04-06")), refilled);
}

TEST_F(LogRotatorTest, OpenThatMeetsASharingViolationIsTriedAgainThenReported) {
    makeLog(100, 'a');
    {
        const auto reader = holdWithoutWriteSharing(file.path());
        ASSERT_TRUE(reader.valid());
        EXPECT_FALSE(file.open(true));
        EXPECT_EQ(clock.sleeps(), yarv::targets::kSharingRetries);
    }
    EXPECT_TRUE(file.open(true));
    EXPECT_TRUE(file.append(L"x", 1));
    file.close();
    EXPECT_EQ(fileSize(file.path()), 102);
}

TEST_F(LogRotatorTest, RecordsAppendedDuringTheCopyAreInTheBackupAndNowhereElse) {
    makeLog(kLimit, 'a');
    ASSERT_EQ(begin(), RotationOutcome::Started);
    // Another writer appends while the copy is made: the tail goes along.
    appendBytes({'n', 0, 'e', 0, 'w', 0});
    const Bytes whole = readBytes(file.path());
    EXPECT_EQ(finish(), RotationOutcome::Rotated);
    EXPECT_EQ(readBytes(backupPath()), whole);
    EXPECT_EQ(readBytes(file.path()), kMarkOnly);
}

TEST_F(LogRotatorTest, APeerThatRotatesBetweenOurTwoStepsMakesUsDropOurCopy) {
    makeLog(kLimit, 'a');
    const Bytes full = readBytes(file.path());
    ASSERT_EQ(begin(), RotationOutcome::Started);
    // The test holds the mutex while the copy is made, as a peer would.
    const platform::UniqueHandle peerMutex(::CreateMutexW(nullptr, FALSE, mutexName.c_str()));
    ASSERT_EQ(::WaitForSingleObject(peerMutex.get(), 0), WAIT_OBJECT_0);
    RotationOutcome outcome = RotationOutcome::Started;
    std::thread finisher([&] { outcome = finish(); });
    const std::wstring copy = file.path() + L".rotating";
    for (int i = 0; i < 5000 && fileSize(copy) < kLimit; ++i) {
        ::Sleep(1);
    }
    ASSERT_EQ(fileSize(copy), kLimit) << "the copy without the mutex was not made";
    // A writer of the older rule copies the file to its own backup, empties
    // it and writes on, between our copy and our last step.
    writeBytes(temp.file(L"Trelm peer.log"), full);
    makeLog(kLimit + 10, 'b');
    const Bytes refilled = readBytes(file.path());
    ::ReleaseMutex(peerMutex.get());
    finisher.join();
    EXPECT_EQ(outcome, RotationOutcome::Overtaken);
    EXPECT_FALSE(fileExists(backupPath()));
    EXPECT_FALSE(fileExists(copy));
    EXPECT_EQ(readBytes(file.path()), refilled);  // nothing lost, nothing doubled
    EXPECT_EQ(readBytes(temp.file(L"Trelm peer.log")), full);
    // The next rotation backs the new content up.
    clock.setLocal(2021, 1, 21, 15, 4, 6);
    EXPECT_EQ(rotate(), RotationOutcome::Rotated);
    EXPECT_EQ(readBytes(backupPath(L"1-21-2021 15-04-06")), refilled);
}

TEST_F(LogRotatorTest, AKilledCopiersClaimIsTakenOverAndALiveOneIsNot) {
    makeLog(kLimit, 'a');
    const std::wstring copy = file.path() + L".rotating";
    {
        // A live copier holds its claim open.
        platform::UniqueHandle live(::CreateFileW(copy.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(live.valid());
        EXPECT_EQ(rotate(), RotationOutcome::Busy);
        EXPECT_EQ(fileSize(file.path()), kLimit);
    }
    // Its process is gone: the claim is left, held by nobody.
    writeBytes(copy, {'p', 'a', 'r', 't'});
    EXPECT_EQ(rotate(), RotationOutcome::Rotated);
    EXPECT_EQ(fileSize(backupPath()), kLimit);
    EXPECT_FALSE(fileExists(copy));
}

TEST(CopyFileRange, NeverWritesIntoAnExistingFileNorLeavesAPartialOne) {
    testing_support::ScopedTempFolder temp;
    testing_support::FakeClock clock;
    writeBytes(temp.file(L"source"), {'1', '2', '3'});
    writeBytes(temp.file(L"taken"), {'a'});
    EXPECT_FALSE(yarv::targets::copyFileRange(temp.file(L"source"), temp.file(L"taken"), 0, -1, clock));
    EXPECT_EQ(readBytes(temp.file(L"taken")), Bytes{'a'});
    EXPECT_FALSE(yarv::targets::copyFileRange(temp.file(L"missing"), temp.file(L"copy1"), 0, -1, clock));
    EXPECT_FALSE(fileExists(temp.file(L"copy1")));
    // Up to an offset the source does not reach: no copy.
    EXPECT_FALSE(yarv::targets::copyFileRange(temp.file(L"source"), temp.file(L"copy2"), 0, 4, clock));
    EXPECT_FALSE(fileExists(temp.file(L"copy2")));

    constexpr auto kBlock = static_cast<long long>(yarv::targets::kCopyBlockBytes);
    for (const long long size : {kBlock, kBlock + 1, 0LL}) {
        setFileSize(temp.file(L"source"), size);
        const std::wstring copy = temp.file(L"copy-" + std::to_wstring(size));
        EXPECT_TRUE(yarv::targets::copyFileRange(temp.file(L"source"), copy, 0, -1, clock));
        EXPECT_EQ(readBytes(copy), readBytes(temp.file(L"source")));
    }
    // A range inside: the mark, then exactly those bytes.
    writeBytes(temp.file(L"source"), {'a', 'b', 'c', 'd', 'e'});
    EXPECT_TRUE(yarv::targets::copyFileRange(temp.file(L"source"), temp.file(L"range"), 1, 4, clock));
    EXPECT_EQ(readBytes(temp.file(L"range")), (Bytes{0xFF, 0xFE, 'b', 'c', 'd'}));
}

}  // namespace
