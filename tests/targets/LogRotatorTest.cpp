// The rotator and its copy, on a temporary folder of the test's own.
#include "BackupNames.h"
#include "FakeClock.h"
#include "FileContents.h"
#include "MappedReader.h"
#include "ScopedTempFolder.h"
#include "logging/targets/LogRotator.h"
#include "logging/targets/LogTargetConstants.h"
#include "platform/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <atomic>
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
const std::atomic<bool> kNotCancelled{false};

// A reader that lets no one else write: the copy works, the truncation does not.
platform::UniqueHandle holdWithoutWriteSharing(const std::wstring& path) {
    return platform::UniqueHandle(
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

using testing_support::MappedReader;

class LogRotatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(file.place(temp.path(), L"Trelm.log"));
        ASSERT_TRUE(mutex.open(mutexName.c_str()));
    }

    std::wstring backupPath(const std::wstring& stamp = testing_support::kFirstBackupStamp) const {
        return temp.file(testing_support::backupName(L"Trelm.log", stamp));
    }
    std::vector<std::wstring> backups() const {
        return testing_support::filesMatching(temp.path(), testing_support::backupPattern(L"Trelm.log"));
    }

    // Its start tells the fillings apart over all that a rotation compares.
    void makeLog(long long size, char tag) {
        testing_support::writeMarkedLog(file.path(), size, tag, 2 * yarv::targets::kBackupEndCheckBytes);
    }
    // As a writer appends: the file is neither rewritten nor shortened.
    void appendBytes(const Bytes& bytes) {
        const platform::UniqueHandle log(::CreateFileW(file.path().c_str(), FILE_APPEND_DATA,
                                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                       FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        ASSERT_TRUE(log.valid() && ::WriteFile(log.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                                               nullptr));
    }

    // What a writer and then the thread pool do: claim under the mutex, copy without it.
    RotationOutcome rotate() {
        const RotationOutcome begun = begin();
        return begun == RotationOutcome::Started ? rotator.rotate(file, mutex, kNotCancelled) : begun;
    }
    RotationOutcome begin() {
        platform::MutexOwnership held;
        yarv::targets::WaitBudget budget(yarv::targets::kInitializeWaitMs, false);
        EXPECT_EQ(mutex.tryAcquire(budget, held), yarv::targets::LogMutex::Wait::Acquired);
        return rotator.begin(file, mutex);
    }
    RotationOutcome rotateUnderMutex() {
        platform::MutexOwnership held;
        yarv::targets::WaitBudget budget(yarv::targets::kInitializeWaitMs, false);
        EXPECT_EQ(mutex.tryAcquire(budget, held), yarv::targets::LogMutex::Wait::Acquired);
        return rotator.rotateUnderMutex(file, mutex);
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
    EXPECT_TRUE(backups().empty());
}

TEST_F(LogRotatorTest, FullFileIsCopiedWholeAndEmptiedBehindItsMark) {
    makeLog(kLimit, 'a');
    const Bytes original = readBytes(file.path());
    EXPECT_EQ(rotate(), RotationOutcome::Rotated);
    EXPECT_EQ(readBytes(backupPath()), original);
    EXPECT_EQ(readBytes(file.path()), kMarkOnly);
    EXPECT_FALSE(fileExists(file.path() + L".rotating"));
}

TEST_F(LogRotatorTest, BackupsWithinOneSecondAreNumberedAndNoneIsOverwritten) {
    writeBytes(backupPath(), {'o', 'l', 'd'});
    for (const char tag : {'a', 'b'}) {
        makeLog(kLimit, tag);
        EXPECT_EQ(rotate(), RotationOutcome::Rotated);
    }
    EXPECT_EQ(readBytes(backupPath()), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(readBytes(backupPath(L"1-21-2021 15-04-05 (2)")).back(), 0);
    EXPECT_EQ(readBytes(backupPath(L"1-21-2021 15-04-05 (2)"))[2], 'a');
    EXPECT_EQ(readBytes(backupPath(L"1-21-2021 15-04-05 (3)"))[2], 'b');
}

// A clock whose second ends after a few looks, as a real one may while a
// busy second's names are tried.
class SecondEndingClock final : public platform::Clock {
public:
    explicit SecondEndingClock(unsigned looksBefore) : looksBefore_(looksBefore) {}
    std::uint64_t nowMs() const override { return 0; }
    SYSTEMTIME localNow() const override {
        SYSTEMTIME time{};
        time.wYear = 2021, time.wMonth = 1, time.wDay = 21, time.wHour = 15, time.wMinute = 4;
        time.wSecond = looks_++ < looksBefore_ ? 5 : 6;
        return time;
    }
    std::uint64_t tickMs() const override { return 0; }
    void sleepMs(unsigned long) const override {}

private:
    unsigned looksBefore_;
    mutable unsigned looks_ = 0;
};

TEST_F(LogRotatorTest, ANumberIsTakenInTheSecondTheNameSearchBegan) {
    writeBytes(backupPath(), {'o', 'l', 'd'});
    writeBytes(backupPath(L"1-21-2021 15-04-05 (2)"), {'o', 'l', 'd'});
    makeLog(kLimit, 'a');
    SecondEndingClock ending(1);
    yarv::targets::LogRotator late{ending};
    {
        platform::MutexOwnership held;
        yarv::targets::WaitBudget budget(yarv::targets::kInitializeWaitMs, false);
        ASSERT_EQ(mutex.tryAcquire(budget, held), yarv::targets::LogMutex::Wait::Acquired);
        ASSERT_EQ(late.begin(file, mutex), RotationOutcome::Started);
    }
    EXPECT_EQ(late.rotate(file, mutex, kNotCancelled), RotationOutcome::Rotated);
    EXPECT_TRUE(fileExists(backupPath(L"1-21-2021 15-04-05 (3)")));
    EXPECT_FALSE(fileExists(backupPath(L"1-21-2021 15-04-06 (2)")));
    EXPECT_FALSE(fileExists(backupPath(L"1-21-2021 15-04-06 (3)")));
}

// What the disk holds when a rotation begins decides whether the backup
// written last goes on (the log still begins with it) or a new one takes the
// whole log. `prepare` leaves the log full and, maybe, a backup behind.
class LogRotatorOnDisk;
struct OnDiskCase {
    const char* name;
    void (*prepare)(LogRotatorOnDisk&);
    bool continuesLastBackup;
};

class LogRotatorOnDisk : public LogRotatorTest, public ::testing::WithParamInterface<OnDiskCase> {
public:
    static void failedTruncation(LogRotatorOnDisk& t) {
        t.makeLog(kLimit, 'a');
        const auto reader = holdWithoutWriteSharing(t.file.path());
        ASSERT_TRUE(reader.valid());
        EXPECT_EQ(t.rotate(), RotationOutcome::NotEmptied);
    }
    // A copier that died once its backup had its name: the backup is what the log held then.
    static void copierDiedOnceNamed(LogRotatorOnDisk& t) {
        t.makeLog(kLimit, 'a');
        writeBytes(t.backupPath(), readBytes(t.file.path()));
    }
    static void peersRotation(LogRotatorOnDisk& t) {
        t.makeLog(kLimit, 'a');
        EXPECT_EQ(t.rotate(), RotationOutcome::Rotated);
        t.makeLog(kLimit, 'b');  // filled again by then
    }
    // Same start, another end: not the start of this log.
    static void backupThatDoesNotMatch(LogRotatorOnDisk& t) {
        t.makeLog(kLimit, 'a');
        Bytes other = readBytes(t.file.path());
        other.resize(other.size() / 2);
        other.back() = 'z';
        writeBytes(t.backupPath(), other);
    }
    static void backupOfOnlyAMark(LogRotatorOnDisk& t) {
        t.makeLog(kLimit, 'a');
        writeBytes(t.backupPath(), kMarkOnly);
    }
};

TEST_P(LogRotatorOnDisk, DecideWhetherTheLastBackupGoesOn) {
    GetParam().prepare(*this);
    const Bytes lastBackupBefore = readBytes(backupPath());
    appendBytes({'t', 0, 'a', 0, 'i', 0, 'l', 0});
    const Bytes log = readBytes(file.path());
    const std::size_t backupsBefore = backups().size();
    clock.setLocal(2021, 1, 21, 15, 4, 6);

    EXPECT_EQ(rotate(), RotationOutcome::Rotated);
    EXPECT_EQ(readBytes(file.path()), kMarkOnly);
    if (GetParam().continuesLastBackup) {
        // One backup holds it all, once.
        EXPECT_EQ(readBytes(backupPath()), log);
        EXPECT_EQ(backups().size(), backupsBefore);
    } else {
        EXPECT_EQ(readBytes(backupPath()), lastBackupBefore);
        EXPECT_EQ(readBytes(backupPath(L"1-21-2021 15-04-06")), log);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogRotatorOnDisk,
    ::testing::Values(OnDiskCase{"AfterAFailedTruncation", &LogRotatorOnDisk::failedTruncation, true},
                      OnDiskCase{"AfterACopierThatDiedOnceItsBackupWasNamed", &LogRotatorOnDisk::copierDiedOnceNamed,
                                 true},
                      OnDiskCase{"AfterAPeersRotation", &LogRotatorOnDisk::peersRotation, false},
                      OnDiskCase{"ABackupThatDoesNotMatch", &LogRotatorOnDisk::backupThatDoesNotMatch, false},
                      OnDiskCase{"ABackupOfOnlyAMark", &LogRotatorOnDisk::backupOfOnlyAMark, false}),
    [](const ::testing::TestParamInfo<OnDiskCase>& info) { return info.param.name; });

TEST_F(LogRotatorTest, BackupThatGoesOnAfterAFailedTruncationIsContinuedByAnyRotator) {
    makeLog(kLimit, 'a');
    {
        const MappedReader reader(file.path());
        ASSERT_TRUE(reader.mapped());
        EXPECT_EQ(rotate(), RotationOutcome::NotEmptied);
        appendBytes({'o', 0, 'n', 0, 'e', 0});
        // Another process's rotator, knowing nothing of ours, while the reader still holds the file.
        yarv::targets::LogRotator other{clock};
        platform::MutexOwnership held;
        yarv::targets::WaitBudget budget(yarv::targets::kInitializeWaitMs, false);
        ASSERT_EQ(mutex.tryAcquire(budget, held), yarv::targets::LogMutex::Wait::Acquired);
        ASSERT_EQ(other.begin(file, mutex), RotationOutcome::Started);
        held.release();
        EXPECT_EQ(other.rotate(file, mutex, kNotCancelled), RotationOutcome::NotEmptied);
    }
    appendBytes({'t', 0, 'w', 0, 'o', 0});
    const Bytes log = readBytes(file.path());
    EXPECT_EQ(rotate(), RotationOutcome::Rotated);
    EXPECT_EQ(readBytes(backupPath()), log);
    EXPECT_EQ(backups().size(), 1u);
}

TEST_F(LogRotatorTest, OpenThatMeetsASharingViolationIsTriedAgainThenReported) {
    makeLog(100 * 1024, 'a');
    {
        const auto reader = holdWithoutWriteSharing(file.path());
        ASSERT_TRUE(reader.valid());
        EXPECT_FALSE(file.open(true));
        EXPECT_EQ(clock.sleeps(), yarv::targets::kSharingRetries);
    }
    EXPECT_TRUE(file.open(true));
    EXPECT_TRUE(file.append(L"x", 1));
    file.close();
    EXPECT_EQ(fileSize(file.path()), 100 * 1024 + 2);
}

TEST_F(LogRotatorTest, RecordsAppendedDuringTheCopyAreInTheBackupAndNowhereElse) {
    makeLog(kLimit, 'a');
    ASSERT_EQ(begin(), RotationOutcome::Started);
    // Another writer appends while the copy is made: the tail goes along.
    appendBytes({'n', 0, 'e', 0, 'w', 0});
    const Bytes whole = readBytes(file.path());
    EXPECT_EQ(rotator.rotate(file, mutex, kNotCancelled), RotationOutcome::Rotated);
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
    std::thread finisher([&] { outcome = rotator.rotate(file, mutex, kNotCancelled); });
    // The copy takes its name before the last step, which waits for the mutex.
    for (int i = 0; i < 5000 && fileSize(backupPath()) < kLimit; ++i) {
        ::Sleep(1);
    }
    ASSERT_EQ(fileSize(backupPath()), kLimit) << "the copy without the mutex was not made";
    // A writer of the older rule copies the file to its own backup, empties
    // it and writes on, between our copy and our last step.
    writeBytes(temp.file(L"Trelm peer.log"), full);
    makeLog(kLimit + 10, 'b');
    const Bytes refilled = readBytes(file.path());
    ::ReleaseMutex(peerMutex.get());
    finisher.join();
    EXPECT_EQ(outcome, RotationOutcome::Overtaken);
    EXPECT_FALSE(fileExists(backupPath()));
    EXPECT_FALSE(fileExists(file.path() + L".rotating"));
    EXPECT_EQ(readBytes(file.path()), refilled);  // nothing lost, nothing doubled
    EXPECT_EQ(readBytes(temp.file(L"Trelm peer.log")), full);
    // The next rotation backs the new content up.
    clock.setLocal(2021, 1, 21, 15, 4, 6);
    EXPECT_EQ(rotate(), RotationOutcome::Rotated);
    EXPECT_EQ(readBytes(backupPath(L"1-21-2021 15-04-06")), refilled);
}

TEST_F(LogRotatorTest, ALiveClaimHoldsOthersOffAndWhatADeadCopierLeftIsOverwritten) {
    makeLog(kLimit, 'a');
    {
        // A live copier of another process holds the claim: a kernel object of its own.
        const platform::UniqueHandle live(::CreateEventW(nullptr, TRUE, FALSE, (mutexName + L".rotating").c_str()));
        ASSERT_TRUE(live.valid());
        EXPECT_EQ(rotate(), RotationOutcome::Busy);
        EXPECT_EQ(fileSize(file.path()), kLimit);
    }
    // Its process is gone, and with it the claim; its partial copy is left.
    writeBytes(file.path() + L".rotating", {'p', 'a', 'r', 't'});
    EXPECT_EQ(rotate(), RotationOutcome::Rotated);
    EXPECT_EQ(fileSize(backupPath()), kLimit);
    EXPECT_FALSE(fileExists(file.path() + L".rotating"));
}

// A folder where the copy is made: the usual rotation cannot be made, the one
// under the mutex can, and the folder is left as it was.
TEST_F(LogRotatorTest, ACopyNameThatCannotBeUsedLeavesTheRotationUnderTheMutex) {
    const std::wstring copy = file.path() + L".rotating";
    ASSERT_TRUE(::CreateDirectoryW(copy.c_str(), nullptr));
    makeLog(kLimit * 2, 'a');
    const Bytes log = readBytes(file.path());
    EXPECT_EQ(rotate(), RotationOutcome::CopyUnavailable);
    EXPECT_EQ(readBytes(file.path()), log);
    EXPECT_EQ(rotateUnderMutex(), RotationOutcome::Rotated);
    EXPECT_EQ(readBytes(backupPath()), log);
    EXPECT_EQ(readBytes(file.path()), kMarkOnly);
    EXPECT_TRUE(::PathIsDirectoryW(copy.c_str()));
}

}  // namespace
