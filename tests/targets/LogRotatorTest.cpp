// The rotator and its copy, on a temporary folder of the test's own.
#include "BackupNames.h"
#include "FakeClock.h"
#include "FileContents.h"
#include "MappedReader.h"
#include "OlderRuleRotation.h"
#include "RotationOutcomePrinter.h"
#include "ScopedTempFolder.h"
#include "Utf16Text.h"
#include "logging/targets/LogRotator.h"
#include "logging/targets/RotationNames.h"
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
        return begun == RotationOutcome::Claimed ? finish(rotator) : begun;
    }
    // After a claim: the copy without the mutex, then the last step.
    RotationOutcome finish(yarv::targets::LogRotator& which) {
        const RotationOutcome copied = which.copy(file, mutex, kNotCancelled);
        return copied == RotationOutcome::Copied ? which.lastStep(file, mutex) : copied;
    }
    RotationOutcome begin() {
        platform::MutexOwnership held;
        yarv::targets::WaitBudget budget(yarv::targets::kInitializeWaitMs, yarv::targets::WaitBudget::Backoff::Ignore);
        EXPECT_EQ(mutex.tryAcquire(budget, held), yarv::targets::LogMutex::Wait::Acquired);
        return rotator.begin(file, mutex);
    }
    // A rotation that does not wait for another process's claim.
    RotationOutcome rotateWithoutClaim() {
        std::int64_t size = 0;
        {
            platform::MutexOwnership held;
            yarv::targets::WaitBudget budget(yarv::targets::kInitializeWaitMs,
                                             yarv::targets::WaitBudget::Backoff::Ignore);
            EXPECT_EQ(mutex.tryAcquire(budget, held), yarv::targets::LogMutex::Wait::Acquired);
            EXPECT_TRUE(file.size(size));
            const RotationOutcome begun = rotator.beginWithoutClaim(mutex, size);
            if (begun != RotationOutcome::Claimed) {
                return begun;
            }
        }
        return finish(rotator);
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
    EXPECT_FALSE(fileExists(yarv::targets::rotationCopyPath(file.path())));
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
        yarv::targets::WaitBudget budget(yarv::targets::kInitializeWaitMs, yarv::targets::WaitBudget::Backoff::Ignore);
        ASSERT_EQ(mutex.tryAcquire(budget, held), yarv::targets::LogMutex::Wait::Acquired);
        ASSERT_EQ(late.begin(file, mutex), RotationOutcome::Claimed);
    }
    EXPECT_EQ(finish(late), RotationOutcome::Rotated);
    EXPECT_TRUE(fileExists(backupPath(L"1-21-2021 15-04-05 (3)")));
    EXPECT_FALSE(fileExists(backupPath(L"1-21-2021 15-04-06 (2)")));
    EXPECT_FALSE(fileExists(backupPath(L"1-21-2021 15-04-06 (3)")));
}

// What the disk holds when a rotation begins decides where the new backup
// begins: after the backup the log still begins with (which is never written
// again), or at the log's start. `prepare` leaves the log full and, maybe, a
// backup behind.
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

    // A backup is pending (the log still begins with it), and beside it an
    // older, unrelated one is touched, edited or dated ahead, or a stray
    // file takes a backup's name: the pending one goes on all the same.
    static void pendingBesideAnOlderOne(LogRotatorOnDisk& t) {
        t.makeLog(kLimit / 2, 'z');
        writeBytes(t.olderBackupPath(), readBytes(t.file.path()));
        failedTruncation(t);
    }
    static void olderBackupTouched(LogRotatorOnDisk& t) {
        pendingBesideAnOlderOne(t);
        t.setWriteTimeAhead(t.olderBackupPath(), 1);
    }
    static void olderBackupEdited(LogRotatorOnDisk& t) {
        pendingBesideAnOlderOne(t);
        Bytes older = readBytes(t.olderBackupPath());
        older[older.size() / 2] = 'e';
        writeBytes(t.olderBackupPath(), older);
        t.setWriteTimeAhead(t.olderBackupPath(), 1);
    }
    // A clock set back: the older backup's file time is an hour ahead of the pending one's.
    static void olderBackupAnHourAhead(LogRotatorOnDisk& t) {
        pendingBesideAnOlderOne(t);
        t.setWriteTimeAhead(t.olderBackupPath(), 3600);
    }
    static void strayFileWithABackupsName(LogRotatorOnDisk& t) {
        failedTruncation(t);
        Bytes stray(3 * yarv::targets::kBackupEndCheckBytes, 's');
        writeBytes(t.backupPath(L"12-31-2099 23-59-59"), stray);
    }

    std::wstring olderBackupPath() const { return backupPath(L"1-21-2021 15-03-00"); }
    // Moves the file's last-write time `seconds` ahead of the pending backup's.
    void setWriteTimeAhead(const std::wstring& path, long long seconds) {
        const platform::UniqueHandle pending(::CreateFileW(backupPath().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        FILETIME written{};
        ASSERT_TRUE(::GetFileTime(pending.get(), nullptr, nullptr, &written));
        ULARGE_INTEGER time;
        time.LowPart = written.dwLowDateTime;
        time.HighPart = written.dwHighDateTime;
        time.QuadPart += static_cast<unsigned long long>(seconds) * 10000000ULL;
        written.dwLowDateTime = time.LowPart;
        written.dwHighDateTime = time.HighPart;
        const platform::UniqueHandle file(::CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(::SetFileTime(file.get(), nullptr, nullptr, &written));
    }
};

TEST_P(LogRotatorOnDisk, DecideWhereTheNextBackupBegins) {
    GetParam().prepare(*this);
    const Bytes lastBackupBefore = readBytes(backupPath());
    appendBytes({'t', 0, 'a', 0, 'i', 0, 'l', 0});
    const Bytes log = readBytes(file.path());
    const std::size_t backupsBefore = backups().size();
    clock.setLocal(2021, 1, 21, 15, 4, 6);

    EXPECT_EQ(rotate(), RotationOutcome::Rotated);
    EXPECT_EQ(readBytes(file.path()), kMarkOnly);
    EXPECT_EQ(readBytes(backupPath()), lastBackupBefore);
    EXPECT_EQ(backups().size(), backupsBefore + 1);
    if (GetParam().continuesLastBackup) {
        // The new one holds what follows, behind a mark of its own: each record once.
        Bytes rest = kMarkOnly;
        rest.insert(rest.end(), log.begin() + static_cast<std::ptrdiff_t>(lastBackupBefore.size()), log.end());
        EXPECT_EQ(readBytes(backupPath(L"1-21-2021 15-04-06")), rest);
    } else {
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
                      OnDiskCase{"ABackupOfOnlyAMark", &LogRotatorOnDisk::backupOfOnlyAMark, false},
                      OnDiskCase{"WithAnOlderBackupTouched", &LogRotatorOnDisk::olderBackupTouched, true},
                      OnDiskCase{"WithAnOlderBackupEdited", &LogRotatorOnDisk::olderBackupEdited, true},
                      OnDiskCase{"WithAnOlderBackupDatedAnHourAhead", &LogRotatorOnDisk::olderBackupAnHourAhead, true},
                      OnDiskCase{"WithAStrayFileNamedLikeABackup", &LogRotatorOnDisk::strayFileWithABackupsName, true}),
    [](const ::testing::TestParamInfo<OnDiskCase>& info) { return info.param.name; });

TEST_F(LogRotatorTest, WhatFollowsABackupAfterAFailedTruncationIsTakenByAnyRotator) {
    makeLog(kLimit, 'a');
    {
        const MappedReader reader(file.path());
        ASSERT_TRUE(reader.mapped());
        EXPECT_EQ(rotate(), RotationOutcome::NotEmptied);
        appendBytes({'o', 0, 'n', 0, 'e', 0});
        // Another process's rotator, knowing nothing of ours, while the reader still holds the file.
        yarv::targets::LogRotator other{clock};
        platform::MutexOwnership held;
        yarv::targets::WaitBudget budget(yarv::targets::kInitializeWaitMs, yarv::targets::WaitBudget::Backoff::Ignore);
        ASSERT_EQ(mutex.tryAcquire(budget, held), yarv::targets::LogMutex::Wait::Acquired);
        ASSERT_EQ(other.begin(file, mutex), RotationOutcome::Claimed);
        held.release();
        EXPECT_EQ(finish(other), RotationOutcome::NotEmptied);
    }
    appendBytes({'t', 0, 'w', 0, 'o', 0});
    const Bytes log = readBytes(file.path());
    EXPECT_EQ(rotate(), RotationOutcome::Rotated);
    // Three backups, in the log's order, that together hold it once: the
    // first, what the other rotator took after it, and the rest.
    Bytes joined;
    for (const std::wstring& name : {std::wstring(L"1-21-2021 15-04-05"), std::wstring(L"1-21-2021 15-04-05 (2)"),
                                      std::wstring(L"1-21-2021 15-04-05 (3)")}) {
        Bytes part = readBytes(backupPath(name));
        ASSERT_GE(part.size(), 2u);
        joined.insert(joined.end(), part.begin() + (joined.empty() ? 0 : 2), part.end());
    }
    EXPECT_EQ(joined, log);
    EXPECT_EQ(backups().size(), 3u);
}

// A writer of the older rule whose copy a full disk cut short left a backup
// that ends inside a line, and could not empty the log (a reader maps it).
// Our backup after it begins with that whole line; the next one takes only
// what follows ours, so that each record is in one backup.
TEST_F(LogRotatorTest, ABackupCutInsideALineIsContinuedOnceByEachOfOurs) {
    std::vector<std::string> lines;
    std::size_t bytes = 0;
    for (int n = 0; bytes < static_cast<std::size_t>(kLimit); ++n) {
        lines.push_back("record " + std::to_string(n) + " " + std::string(200, static_cast<char>('a' + n % 26)));
        bytes += 2 * lines.back().size() + testing_support::kUtf16LineEndBytes;
    }
    const std::string text = testing_support::utf16Log(lines);
    writeBytes(file.path(), Bytes(text.begin(), text.end()));
    // Cut 100 bytes into the line that begins after the first 6 MiB.
    const std::size_t lineStart = text.find(std::string(testing_support::kUtf16LineEnd, 4), 6 * 1024 * 1024) + 4;
    const std::size_t cut = lineStart + 100;
    writeBytes(backupPath(L"1-21-2021 15-04-04"), Bytes(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(cut)));
    {
        const MappedReader reader(file.path());
        ASSERT_TRUE(reader.mapped());
        EXPECT_EQ(rotate(), RotationOutcome::NotEmptied);
    }
    Bytes ours = kMarkOnly;
    ours.insert(ours.end(), text.begin() + static_cast<std::ptrdiff_t>(lineStart), text.end());
    EXPECT_EQ(readBytes(backupPath()), ours);

    const std::string more = testing_support::utf16le("one more") + std::string(testing_support::kUtf16LineEnd, 4);
    appendBytes(Bytes(more.begin(), more.end()));
    EXPECT_EQ(rotate(), RotationOutcome::Rotated);
    Bytes rest = kMarkOnly;
    rest.insert(rest.end(), more.begin(), more.end());
    EXPECT_EQ(readBytes(backupPath(L"1-21-2021 15-04-05 (2)")), rest);
}

// A writer of the older rule that rotates within the same second copies
// into the second's unnumbered name: ours, which it must not overwrite.
TEST_F(LogRotatorTest, AnOlderRuleRotationInTheSameSecondCannotCopyOverOurBackup) {
    makeLog(kLimit, 'a');
    ASSERT_EQ(rotate(), RotationOutcome::Rotated);
    const Bytes ours = readBytes(backupPath());
    makeLog(kLimit, 'b');
    const Bytes refilled = readBytes(file.path());
    // Its copy fails, so it keeps its log and tries again later.
    EXPECT_FALSE(testing_support::olderRuleRotation(file.path(), backupPath()));
    EXPECT_EQ(readBytes(backupPath()), ours);
    EXPECT_EQ(readBytes(file.path()), refilled);
    // Held for a moment only: our next check lets go once it is over, and
    // our own next rotation numbers its backup as ever.
    clock.advanceTick(yarv::targets::kBackupGuardMs);
    EXPECT_EQ(rotate(), RotationOutcome::Rotated);
    EXPECT_EQ(readBytes(backupPath(L"1-21-2021 15-04-05 (2)")), refilled);
    EXPECT_EQ(readBytes(backupPath()), ours);
}

// The hold lasts two seconds, through the second the backup is named in and
// a moment more, and is let go by the first size check after them.
TEST_F(LogRotatorTest, OurBackupIsHeldForTwoSecondsAndLetGoByTheFirstCheckAfter) {
    makeLog(kLimit, 'a');
    ASSERT_EQ(rotate(), RotationOutcome::Rotated);
    makeLog(4096, 'b');  // checks find it below the limit
    clock.advanceTick(1900);
    EXPECT_EQ(rotate(), RotationOutcome::BelowLimit);
    EXPECT_FALSE(testing_support::olderRuleRotation(file.path(), backupPath())) << "let go before two seconds";
    clock.advanceTick(100);
    EXPECT_EQ(rotate(), RotationOutcome::BelowLimit);
    EXPECT_TRUE(testing_support::olderRuleRotation(file.path(), backupPath())) << "held past the check after two seconds";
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
    EXPECT_EQ(file.append(L"x", 1), yarv::targets::SharedLogFile::Append::Written);
    file.close();
    // At the end, on a line of its own (the made log ends inside one).
    EXPECT_EQ(fileSize(file.path()), 100 * 1024 + 4 + 2);
}

TEST_F(LogRotatorTest, RecordsAppendedDuringTheCopyAreInTheBackupAndNowhereElse) {
    makeLog(kLimit, 'a');
    ASSERT_EQ(begin(), RotationOutcome::Claimed);
    // Another writer appends while the copy is made: the tail goes along.
    appendBytes({'n', 0, 'e', 0, 'w', 0});
    const Bytes whole = readBytes(file.path());
    EXPECT_EQ(finish(rotator), RotationOutcome::Rotated);
    EXPECT_EQ(readBytes(backupPath()), whole);
    EXPECT_EQ(readBytes(file.path()), kMarkOnly);
}

// A rotation that will not be finished (its target ends) before its last
// step: its copy, never proven, goes, and the next rotation takes the whole log.
TEST_F(LogRotatorTest, AbandoningARotationBeforeItsLastStepLeavesNoBackup) {
    makeLog(kLimit, 'a');
    const Bytes full = readBytes(file.path());
    ASSERT_EQ(begin(), RotationOutcome::Claimed);
    ASSERT_EQ(rotator.copy(file, mutex, kNotCancelled), RotationOutcome::Copied);
    rotator.abandon();
    EXPECT_TRUE(backups().empty());
    EXPECT_FALSE(fileExists(yarv::targets::rotationCopyPath(file.path())));
    EXPECT_EQ(readBytes(file.path()), full);
    appendBytes({'n', 0, 'e', 0, 'x', 0, 't', 0});
    const Bytes log = readBytes(file.path());
    clock.setLocal(2021, 1, 21, 15, 4, 6);
    EXPECT_EQ(rotate(), RotationOutcome::Rotated);
    EXPECT_EQ(readBytes(backupPath(L"1-21-2021 15-04-06")), log);
    EXPECT_EQ(backups().size(), 1u);
}

TEST_F(LogRotatorTest, APeerThatRotatesBetweenOurTwoStepsMakesUsDropOurCopy) {
    makeLog(kLimit, 'a');
    const Bytes full = readBytes(file.path());
    ASSERT_EQ(begin(), RotationOutcome::Claimed);
    // The test holds the mutex while the copy is made, as a peer would.
    const platform::UniqueHandle peerMutex(::CreateMutexW(nullptr, FALSE, mutexName.c_str()));
    ASSERT_EQ(::WaitForSingleObject(peerMutex.get(), 0), WAIT_OBJECT_0);
    RotationOutcome outcome = RotationOutcome::Claimed;
    std::thread finisher([&] { outcome = finish(rotator); });
    // The copy is made under its temporary name before the last step, which waits for the mutex.
    const std::wstring copy = yarv::targets::rotationCopyPath(file.path());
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
    EXPECT_FALSE(fileExists(yarv::targets::rotationCopyPath(file.path())));
    EXPECT_EQ(readBytes(file.path()), refilled);  // nothing lost, nothing doubled
    EXPECT_EQ(readBytes(temp.file(L"Trelm peer.log")), full);
    // The next rotation backs the new content up.
    clock.setLocal(2021, 1, 21, 15, 4, 6);
    EXPECT_EQ(rotate(), RotationOutcome::Rotated);
    EXPECT_EQ(readBytes(backupPath(L"1-21-2021 15-04-06")), refilled);
}

TEST_F(LogRotatorTest, ALiveClaimHoldsOthersOffAndWhatADeadCopierLeftIsTakenOver) {
    makeLog(kLimit, 'a');
    {
        // A live copier of another process holds the claim: a kernel object of its own.
        const platform::UniqueHandle live(::CreateEventW(nullptr, TRUE, FALSE, yarv::targets::rotationClaimName(mutexName).c_str()));
        ASSERT_TRUE(live.valid());
        EXPECT_EQ(rotate(), RotationOutcome::Busy);
        EXPECT_EQ(fileSize(file.path()), kLimit);
    }
    // Its process is gone, and with it the claim; its partial copy is left,
    // and a copy that someone still holds beside it.
    writeBytes(yarv::targets::rotationCopyPath(file.path()), {'p', 'a', 'r', 't'});
    const std::wstring live = yarv::targets::rotationCopyPath(file.path()) + L".2";
    writeBytes(live, {'l', 'i', 'v', 'e'});
    const platform::UniqueHandle held(::CreateFileW(live.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.valid());
    EXPECT_EQ(rotate(), RotationOutcome::Rotated);
    EXPECT_EQ(fileSize(backupPath()), kLimit);
    EXPECT_FALSE(fileExists(yarv::targets::rotationCopyPath(file.path())));
    EXPECT_EQ(readBytes(live), (Bytes{'l', 'i', 'v', 'e'}));
}

// What writers append while the copy is made is caught up without the
// mutex, a few rounds of brief holds at most, each reading the size: a gap
// that no longer halves ends it, and the last step takes the rest. The
// scripted waiter stands for the writers: at each hold it is asked for, the
// log has grown by `appendEachHold`.
class CatchUpTest : public LogRotatorTest {
protected:
    class GrowingLogWaiter final : public yarv::targets::ObjectWaiter {
    public:
        explicit GrowingLogWaiter(CatchUpTest& test) : test_(test) {}
        DWORD wait(HANDLE, unsigned long) const override {
            ++holds;
            if (appendEachHold != 0) {
                test_.appendBytes(Bytes(appendEachHold, 'g'));
            }
            return WAIT_OBJECT_0;
        }
        mutable unsigned holds = 0;
        std::size_t appendEachHold = 0;

    private:
        CatchUpTest& test_;
    };

    void SetUp() override {
        LogRotatorTest::SetUp();
        ASSERT_TRUE(scripted.open(mutexName.c_str()));
    }
    // Claimed under a hold of the scripted mutex, as a writer would.
    RotationOutcome claim() { return rotator.begin(file, scripted); }

    GrowingLogWaiter waiter{*this};
    yarv::targets::LogMutex scripted{clock, waiter};
};

TEST_F(CatchUpTest, WhatCameDuringTheCopyIsCaughtUpBeforeTheLastStep) {
    makeLog(kLimit, 'a');
    ASSERT_EQ(claim(), RotationOutcome::Claimed);
    appendBytes(Bytes(4 * yarv::targets::kTailUnderMutexBytes, 't'));
    const long long appended = fileSize(file.path());
    ASSERT_EQ(rotator.copy(file, scripted, kNotCancelled), RotationOutcome::Copied);
    // In the copy before the last step: the hold under the mutex is left the tail alone.
    EXPECT_EQ(fileSize(yarv::targets::rotationCopyPath(file.path())), appended);
    EXPECT_EQ(rotator.lastStep(file, scripted), RotationOutcome::Rotated);
    EXPECT_EQ(fileSize(backupPath()), appended);
    EXPECT_EQ(readBytes(file.path()), kMarkOnly);
}

TEST_F(CatchUpTest, ACatchUpWhoseGapNoLongerHalvesStops) {
    makeLog(kLimit, 'a');
    ASSERT_EQ(claim(), RotationOutcome::Claimed);
    const std::size_t step = 100 * 1024;
    appendBytes(Bytes(150 * 1024, 't'));
    waiter.appendEachHold = step;
    waiter.holds = 0;
    // Gaps of 250 KiB, then 100 KiB (halved: copied), then 100 KiB again: no
    // longer halving, so the third hold is the last of the catch-up.
    ASSERT_EQ(rotator.copy(file, scripted, kNotCancelled), RotationOutcome::Copied);
    EXPECT_EQ(waiter.holds, 3u);
    EXPECT_EQ(fileSize(yarv::targets::rotationCopyPath(file.path())), fileSize(file.path()) - static_cast<long long>(step));
    waiter.appendEachHold = 0;
    EXPECT_EQ(rotator.lastStep(file, scripted), RotationOutcome::Rotated);
    EXPECT_EQ(readBytes(file.path()), kMarkOnly);
}

// A backup that another program holds open for writing (a copy of the older
// rule under way, an editor) is not taken for the log's start: a rotation
// that waits for the claim waits for it; one that no longer waits (the log
// past twice the limit) backs the log up whole rather than let it grow.
TEST_F(LogRotatorTest, ABackupHeldForWritingElsewhereHoldsUpOnlyARotationThatWaits) {
    makeLog(kLimit, 'a');
    {
        const MappedReader reader(file.path());
        ASSERT_TRUE(reader.mapped());
        ASSERT_EQ(rotate(), RotationOutcome::NotEmptied);
    }
    appendBytes({'m', 0, 'o', 0, 'r', 0, 'e', 0});
    const Bytes pending = readBytes(backupPath());
    const Bytes log = readBytes(file.path());
    {
        const platform::UniqueHandle writing(::CreateFileW(backupPath().c_str(), GENERIC_READ | GENERIC_WRITE,
                                                           FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(writing.valid());
        clock.setLocal(2021, 1, 21, 15, 4, 6);
        EXPECT_EQ(rotate(), RotationOutcome::BackupHeld);
        EXPECT_EQ(backups().size(), 1u);
        EXPECT_EQ(rotateWithoutClaim(), RotationOutcome::Rotated);
    }
    EXPECT_EQ(readBytes(backupPath()), pending);
    EXPECT_EQ(readBytes(backupPath(L"1-21-2021 15-04-06")), log);
    EXPECT_EQ(readBytes(file.path()), kMarkOnly);
}

// A folder where the copy is made: the copy takes the next copy name, and
// the folder is left as it was.
TEST_F(LogRotatorTest, ACopyNameThatCannotBeUsedIsPassedOver) {
    const std::wstring copy = yarv::targets::rotationCopyPath(file.path());
    ASSERT_TRUE(::CreateDirectoryW(copy.c_str(), nullptr));
    makeLog(kLimit, 'a');
    const Bytes log = readBytes(file.path());
    EXPECT_EQ(rotate(), RotationOutcome::Rotated);
    EXPECT_EQ(readBytes(backupPath()), log);
    EXPECT_EQ(readBytes(file.path()), kMarkOnly);
    EXPECT_TRUE(::PathIsDirectoryW(copy.c_str()));
}

}  // namespace
