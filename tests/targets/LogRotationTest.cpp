#include "FailingAllocation.h"
#include "LogFileFixture.h"
#include "PeerRecords.h"
#include "MappedReader.h"
#include "NoPoolThreads.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/RotationNames.h"
#include "logging/targets/RecordWriter.h"
#include "logging/targets/RotationScheduler.h"

#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>

namespace {

using testing_support::Bytes;
using testing_support::fileExists;
using testing_support::fileSize;
using testing_support::readBytes;
using testing_support::setFileSize;
using testing_support::writeBytes;

constexpr long long kLimit = yarv::targets::kRotationSizeBytes;

using testing_support::MappedReader;

class RotationTest : public LogFileTest {
protected:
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

    // A target's rotation alone, on this test's log and its mutex.
    struct LoneRotation {
        LoneRotation(testing_support::FakeClock& clock, const std::wstring& folder, const std::wstring& name)
            : file(clock), mutex(clock), scheduler(clock, file, mutex, [](void*) {}, nullptr) {
            placed = file.place(folder, name) && mutex.open(name.c_str());
        }
        // The mutex, as a writer has it.
        bool hold(platform::MutexOwnership& held) {
            yarv::targets::WaitBudget budget(yarv::targets::kInitializeWaitMs,
                                             yarv::targets::WaitBudget::Backoff::Ignore);
            return mutex.tryAcquire(budget, held) == yarv::targets::LogMutex::Wait::Acquired;
        }
        yarv::targets::SharedLogFile file;
        yarv::targets::LogMutex mutex;
        yarv::targets::RotationScheduler scheduler;
        bool placed = false;
    };
};

TEST_F(RotationTest, FileAtTheLimitIsCopiedWholeAndEmptiedBehindItsMark) {
    auto target = placedTarget();
    testing_support::writeMarkedLog(logPath(), kLimit, 'x');
    const Bytes original = readBytes(logPath());
    ASSERT_TRUE(target->initialize());  // initialize runs the check under the mutex
    ASSERT_TRUE(awaitRotation(*target, backupPath()));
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
    ASSERT_TRUE(awaitRotation(*target, backupPath()));
    EXPECT_EQ(messagesEverywhere({backupPath()}),
              (Messages{L"a few minutes on", L"an hour and more after the check", L"next"}));
}

TEST_F(RotationTest, BackupNameTakenThisSecondGivesTheBackupTheNextNumber) {
    auto target = openTarget();
    const std::uint64_t start = clock.nowMs();
    setFileSize(logPath(), kLimit);
    writeBytes(backupPath(), {'o'});  // the backup name of this second is taken

    // Each record's check looks at the time of the record before it.
    write(*target, 30, L"one", start + 3600000);
    write(*target, 30, L"two", start + 3600500);  // checks
    EXPECT_TRUE(awaitRotation(*target, backupPath(L"1-21-2021 15-04-05 (2)")));
    target->uninitialize();
    EXPECT_EQ(readBytes(backupPath()), Bytes{'o'});
    EXPECT_EQ(messagesEverywhere({backupPath(L"1-21-2021 15-04-05 (2)")}), (Messages{L"one", L"two"}));
}

// The copy's name taken by a folder or a read-only file: the copy takes the
// next copy name, the log is rotated as ever, and nothing is lost.
TEST_F(RotationTest, ACopyNameTakenByAFolderOrAReadOnlyFileStopsNoRotation) {
    const std::wstring copy = yarv::targets::rotationCopyPath(logPath());
    struct Squatter {
        const char* what;
        void (*make)(const std::wstring& path);
    };
    const Squatter squatters[] = {
        {"a folder", [](const std::wstring& path) { ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr)); }},
        {"a read-only file",
         [](const std::wstring& path) {
             writeBytes(path, {'r', 'o'});
             ASSERT_TRUE(::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
         }},
    };
    int second = 5;
    for (const Squatter& squatter : squatters) {
        SCOPED_TRACE(squatter.what);
        squatter.make(copy);
        writeBytes(logPath(), kMarkOnly);  // nothing of the last round
        auto target = openTarget();
        const std::uint64_t start = clock.nowMs();
        setFileSize(logPath(), 2 * kLimit);
        const std::wstring backup = backupPath(L"1-21-2021 15-04-0" + std::to_wstring(second));
        // Checks an hour on, then a second of record time after each that was held up.
        // No case's log the same as another's: a log that repeats a backup
        // byte for byte would be taken for what that backup already holds.
        const std::wstring tag = L" " + std::to_wstring(second);
        Messages written;
        for (unsigned n = 0; n < 8 && !fileExists(backup); ++n) {
            written.push_back(L"record " + std::to_wstring(n) + tag);
            write(*target, 30, written.back().c_str(), start + 3600000 + n * 1000);
            ASSERT_TRUE(target->awaitRotationsIdle(kRotationWaitMs));
        }
        ASSERT_TRUE(awaitRotation(*target, backup));
        written.push_back(L"after");
        write(*target, 30, L"after", start + 3700000);
        target->uninitialize();
        Messages found = messagesEverywhere({backup});
        const auto notice = std::find_if(found.begin(), found.end(), [](const std::wstring& message) {
            return message.rfind(L"The log's rotation was held up for ", 0) == 0;
        });
        // Nothing was held up: the copy took the next name.
        EXPECT_EQ(notice, found.end());
        EXPECT_EQ(found, written);
        EXPECT_LT(fileSize(logPath()), 4096);
        ::SetFileAttributesW(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(copy.c_str());
        ::RemoveDirectoryW(copy.c_str());
        clock.setLocal(2021, 1, 21, 15, 4, ++second);
    }
}

// Whatever squats the rotation's claim, the log is rotated without it at the
// first check once it has passed twice the limit, and the WARN says what held
// it up, and for how long. (A copy's name squatted holds nothing up: the copy
// takes the next name.)
TEST_F(RotationTest, ASquatterOfEachKindIsGotRoundOnceTheLogIsPastTwiceTheLimit) {
    struct Squatter {
        const char* what;
        platform::UniqueHandle (*make)(const std::wstring& claim, const std::wstring& copy);
        const wchar_t* reason;
    };
    const Squatter squatters[] = {
        {"an event of the claim's name",
         [](const std::wstring& claim, const std::wstring&) {
             return platform::UniqueHandle(::CreateEventW(nullptr, TRUE, FALSE, claim.c_str()));
         },
         yarv::targets::kHeldUpByClaim},
        {"a mutex of the claim's name",
         [](const std::wstring& claim, const std::wstring&) {
             return platform::UniqueHandle(::CreateMutexW(nullptr, FALSE, claim.c_str()));
         },
         yarv::targets::kHeldUpByClaimName},
        {"a semaphore of the claim's name",
         [](const std::wstring& claim, const std::wstring&) {
             return platform::UniqueHandle(::CreateSemaphoreW(nullptr, 1, 1, claim.c_str()));
         },
         yarv::targets::kHeldUpByClaimName},
    };
    const std::wstring copy = yarv::targets::rotationCopyPath(logPath());
    const std::wstring bigRecord(600 * 1024, L'b');  // past the mebibyte that brings the next check
    int second = 5;
    for (const Squatter& squatter : squatters) {
        SCOPED_TRACE(squatter.what);
        const platform::UniqueHandle squat = squatter.make(yarv::targets::rotationClaimName(bareName), copy);
        writeBytes(logPath(), kMarkOnly);
        auto target = openTarget();
        const std::uint64_t start = clock.nowMs();
        setFileSize(logPath(), 2 * kLimit);
        const std::wstring backup = backupPath(L"1-21-2021 15-04-0" + std::to_wstring(second));
        // The record after one stamped an hour on checks the size and finds it held up.
        const std::wstring tag = L" " + std::to_wstring(second);  // no case's log the same as another's
        Messages written{L"an hour on" + tag, L"found past twice the limit" + tag};
        write(*target, 30, written[0].c_str(), start + 3600000);
        write(*target, 30, written[1].c_str(), start + 3600000);
        ASSERT_TRUE(target->awaitRotationsIdle(kRotationWaitMs));  // whatever the first check started is over
        // Writers go on meanwhile: another process's claim counts once the
        // log has grown a little while it was held.
        setFileSize(logPath(), fileSize(logPath()) + kLimit);
        clock.advanceTick(250);
        for (unsigned n = 1; n < 6 && !fileExists(backup); ++n) {
            written.push_back(n == 1 ? bigRecord + tag : L"record " + std::to_wstring(n) + tag);
            write(*target, 30, written.back().c_str(), start + 3600000 + n * 1000);
            ASSERT_TRUE(target->awaitRotationsIdle(kRotationWaitMs));
        }
        ASSERT_TRUE(target->awaitRotationsIdle(kRotationWaitMs));
        ASSERT_TRUE(fileExists(backup)) << "never rotated";
        target->uninitialize();
        Messages found = messagesEverywhere({backup});
        const std::wstring said = std::wstring(L"The log's rotation was held up for 250 ms (") + squatter.reason + L")";
        const auto notice = std::find_if(found.begin(), found.end(),
                                         [&](const std::wstring& message) { return message.rfind(said, 0) == 0; });
        ASSERT_NE(notice, found.end()) << "no WARN that names what held it up";
        found.erase(notice);
        EXPECT_EQ(found, written);
        EXPECT_EQ(testing_support::filesMatching(temp.path(), backupPattern()).size(), static_cast<std::size_t>(second - 4));
        EXPECT_LT(fileSize(logPath()), 4096);
        ::RemoveDirectoryW(copy.c_str());
        clock.setLocal(2021, 1, 21, 15, 4, ++second);
    }
}

// Running out of memory inside a rotation (a name, a buffer) is a copy that
// failed: nothing is thrown at the caller, nothing is left claimed, and the
// rotation is made once memory is there again, its WARN saying why it waited.
TEST_F(RotationTest, AnAllocationThatFailsInTheRotationIsAFailedCopyNotAThrow) {
    LoneRotation rotation(clock, temp.path(), bareName);
    ASSERT_TRUE(rotation.placed);
    auto& scheduler = rotation.scheduler;
    const std::int64_t now = static_cast<std::int64_t>(clock.nowMs() / 1000);
    scheduler.restart(now);
    testing_support::writeMarkedLog(logPath(), kLimit, 'a');
    {
        platform::MutexOwnership held;
        ASSERT_TRUE(rotation.hold(held));
        testing_support::NextAllocationFails fail;
        EXPECT_NO_THROW(scheduler.checkAtStart(held));
        EXPECT_TRUE(fail.refused());
    }
    EXPECT_EQ(fileSize(logPath()), kLimit);
    EXPECT_FALSE(rotationClaimed());
    EXPECT_TRUE(testing_support::filesMatching(temp.path(), backupPattern()).empty());

    clock.advanceTick(3000);
    scheduler.wrote(now + 1, 0);  // a second of record time on
    {
        platform::MutexOwnership held;
        ASSERT_TRUE(rotation.hold(held));
        scheduler.checkWhenDue();
    }
    ASSERT_TRUE(scheduler.awaitIdle(10000));
    EXPECT_EQ(fileSize(backupPath()), kLimit);
    std::wstring notice;
    ASSERT_TRUE(scheduler.takeNotice(notice));
    EXPECT_NE(notice.find(L"held up for 3 s (the copy ran out of memory)"), std::wstring::npos)
        << testing_support::toUtf8(notice);
    scheduler.stop();
}

// Whichever allocation of the rotation fails (its begin, the copy, the last
// step), it is a rotation given up: nothing thrown at the host, nothing left
// claimed, no copy left under the temporary name, no record lost.
TEST_F(RotationTest, AnAllocationThatFailsAnywhereInTheRotationIsAFailedRotationNotAThrow) {
    yarv::targets::SharedLogFile file(clock);
    ASSERT_TRUE(file.place(temp.path(), bareName));
    yarv::targets::LogMutex mutex(clock);
    ASSERT_TRUE(mutex.open(bareName.c_str()));
    yarv::targets::RotationScheduler scheduler(clock, file, mutex, [](void*) {}, nullptr);
    scheduler.restart(static_cast<std::int64_t>(clock.nowMs() / 1000));
    const std::wstring copy = yarv::targets::rotationCopyPath(logPath());
    unsigned refusals = 0;
    for (unsigned after = 0;; ++after) {
        SCOPED_TRACE("the allocation after " + std::to_string(after));
        testing_support::writeMarkedLog(logPath(), kLimit, static_cast<char>('a' + after % 26));
        const Bytes log = readBytes(logPath());
        bool refused = false;
        {
            yarv::targets::WaitBudget budget(yarv::targets::kInitializeWaitMs,
                                             yarv::targets::WaitBudget::Backoff::Ignore);
            platform::MutexOwnership held;
            ASSERT_EQ(mutex.tryAcquire(budget, held), yarv::targets::LogMutex::Wait::Acquired);
            testing_support::NextAllocationFails fail(after);
            EXPECT_NO_THROW(scheduler.checkAtStart(held));
            refused = fail.refused();
        }
        if (!refused) {
            break;  // the whole rotation ran: every allocation in it was tried
        }
        ++refusals;
        EXPECT_FALSE(rotationClaimed());
        EXPECT_FALSE(fileExists(copy));
        // The log kept, or wholly in a backup that has its name.
        const auto made = testing_support::filesMatching(temp.path(), backupPattern());
        if (fileSize(logPath()) < kLimit) {
            ASSERT_FALSE(made.empty());
            EXPECT_EQ(readBytes(temp.file(made.back())), log);
        } else {
            EXPECT_EQ(readBytes(logPath()), log);
        }
        for (const std::wstring& backup : made) {
            ::DeleteFileW(temp.file(backup).c_str());
        }
        clock.advanceTick(yarv::targets::kBackupGuardMs);
    }
    EXPECT_GT(refusals, 3u);
    scheduler.stop();
}

// A rotation that was held up and is then made on a host's thread (no pool
// run comes after it): its WARN goes with that host's next batch, in front
// of the record, in the emptied log.
TEST_F(RotationTest, TheWarnOfAHeldUpRotationMadeOnTheCallersThreadGoesWithTheNextBatch) {
    testing_support::NoPoolThreads noPool;
    const platform::Platform onTheCallersThread(clock, platform::systemFileApi(), platform::systemKernelObjects(),
                                                noPool);
    yarv::targets::SharedLogFile file(onTheCallersThread);
    ASSERT_TRUE(file.place(temp.path(), bareName));
    yarv::targets::LogMutex mutex(clock);
    ASSERT_TRUE(mutex.open(bareName.c_str()));
    yarv::targets::RotationScheduler scheduler(onTheCallersThread, file, mutex, [](void*) {}, nullptr);
    yarv::targets::RecordFormatter formatter{L" | "};
    yarv::targets::WriterRole role{yarv::targets::kQueueBoundChars, clock};
    const std::wstring channel = L"QEL";
    yarv::targets::RecordWriter writer{clock, formatter, channel, mutex, file, scheduler, role};
    const std::int64_t now = static_cast<std::int64_t>(clock.nowMs() / 1000);
    scheduler.restart(now);
    testing_support::writeMarkedLog(logPath(), kLimit, 'a');
    {
        yarv::targets::WaitBudget budget(yarv::targets::kInitializeWaitMs, yarv::targets::WaitBudget::Backoff::Ignore);
        platform::MutexOwnership held;
        ASSERT_EQ(mutex.tryAcquire(budget, held), yarv::targets::LogMutex::Wait::Acquired);
        testing_support::NextAllocationFails fail;
        scheduler.checkAtStart(held);  // held up: the copy ran out of memory
    }
    ASSERT_EQ(fileSize(logPath()), kLimit);
    clock.advanceTick(3000);
    scheduler.wrote(now + 1, 0);  // a second of record time on: the next record checks
    yarv::targets::QueuedRecord after;
    after.line = L"after\r\n";
    after.second = now + 1;
    ASSERT_TRUE(writer.admit(after));
    writer.write(std::move(after));
    EXPECT_EQ(fileSize(backupPath()), kLimit);
    const std::vector<std::wstring> logged = lines();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find(L"The log's rotation was held up for 3 s (the copy ran out of memory)"), std::wstring::npos)
        << testing_support::toUtf8(logged[0]);
    EXPECT_EQ(logged[1], L"after");
    scheduler.stop();
}

// The target's end stops its rotation before the last flush, which may still
// find a check due. No rotation begins then: it could only be made on the
// flushing thread, under its hold of the mutex (the search of the backups
// with it), to be cancelled before its first block; and the failed copy it
// would leave held the checks of a target initialized again for a minute.
TEST_F(RotationTest, TheLastFlushAfterTheEndBeginsNoRotation) {
    LoneRotation rotation(clock, temp.path(), bareName);
    ASSERT_TRUE(rotation.placed);
    auto& scheduler = rotation.scheduler;
    const std::int64_t now = static_cast<std::int64_t>(clock.nowMs() / 1000);
    const auto checkUnderTheMutex = [&](std::int64_t second) {
        platform::MutexOwnership held;
        ASSERT_TRUE(rotation.hold(held));
        scheduler.wrote(second, yarv::targets::kSizeCheckBytes);  // a mebibyte written: a check is due
        scheduler.checkWhenDue();
    };
    scheduler.restart(now);
    testing_support::writeMarkedLog(logPath(), kLimit, 'a');
    scheduler.stop();
    checkUnderTheMutex(now);
    EXPECT_EQ(fileSize(logPath()), kLimit);
    EXPECT_TRUE(testing_support::filesMatching(temp.path(), backupPattern()).empty());

    // Initialized again: the next check rotates, and no WARN says it was held up.
    scheduler.restart(now);
    clock.advanceTick(3000);
    checkUnderTheMutex(now + 1);
    ASSERT_TRUE(scheduler.awaitIdle(10000));
    EXPECT_EQ(fileSize(backupPath()), kLimit);
    std::wstring notice;
    EXPECT_FALSE(scheduler.takeNotice(notice)) << testing_support::toUtf8(notice);
    scheduler.stop();
}

// A clock that stands still until the test moves it, and runs `look`
// whenever the target sleeps (as its end does while it waits out a second).
class LookingClock final : public platform::Clock {
public:
    std::uint64_t nowMs() const override { return clock.nowMs(); }
    SYSTEMTIME localNow() const override { return clock.localNow(); }
    std::uint64_t tickMs() const override { return clock.tickMs(); }
    void sleepMs(unsigned long ms) const override {
        clock.sleepMs(ms);
        if (look) {
            look();
        }
    }
    testing_support::FakeClock clock;
    std::function<void()> look;
};

// A host that ends within the second of a backup it named waits that second
// out, holding it. The backups it named in earlier seconds go meanwhile once
// their time is over, as the release run that the end stopped would have
// let them go: none is held past its time for the whole wait.
TEST_F(RotationTest, AnEndThatWaitsOutASecondLetsGoOfEarlierBackupsInTime) {
    LookingClock looking;
    yarv::LogTargetDefault target(looking);
    target.setName(L"QEL");
    target.setLogFile(L"", bareName);
    ASSERT_TRUE(target.initialize());
    const std::uint64_t start = looking.nowMs();
    setFileSize(logPath(), kLimit);
    write(target, 30, L"one", start + 3600000);
    write(target, 30, L"two", start + 3600500);  // checks
    ASSERT_TRUE(awaitRotation(target, backupPath()));
    const std::uint64_t firstHeldAt = looking.tickMs();

    looking.clock.advanceTick(1600);
    looking.clock.setLocal(2021, 1, 21, 15, 4, 7);
    setFileSize(logPath(), kLimit);
    write(target, 30, L"three", start + 7200000);
    write(target, 30, L"four", start + 7200500);  // checks
    const std::wstring second = backupPath(L"1-21-2021 15-04-07");
    ASSERT_TRUE(awaitRotation(target, second));
    ASSERT_FALSE(openableSharingNothing(backupPath()));  // its time is not over yet

    std::uint64_t firstLetGoAt = 0;
    looking.look = [&] {
        if (firstLetGoAt == 0 && openableSharingNothing(backupPath())) {
            firstLetGoAt = looking.tickMs();
        }
    };
    target.uninitialize();
    looking.look = nullptr;
    ASSERT_NE(firstLetGoAt, 0u) << "held for the whole wait";
    EXPECT_LE(firstLetGoAt, firstHeldAt + yarv::targets::kBackupGuardMs + 2 * yarv::targets::kSecondWaitStepMs);
    EXPECT_TRUE(openableSharingNothing(second));
}

TEST_F(RotationTest, ABusyProcessChecksTheSizeOnceItHasWrittenAMebibyte) {
    auto target = openTarget();
    setFileSize(logPath(), kLimit - 4096);
    const std::wstring text(5000, L'm');  // over 10,000 bytes a record
    unsigned written = 0;
    // The rotation is claimed within the call that finds the file full.
    for (; written < 200 && !fileExists(backupPath()) && !rotationClaimed(); ++written) {
        write(*target, 30, text.c_str());  // all in the same second as the last check
    }
    ASSERT_TRUE(awaitRotation(*target, backupPath()));
    // Rotated by the first record after the mebibyte, not an hour later.
    EXPECT_GE(written * 10000u, yarv::targets::kSizeCheckBytes);
    EXPECT_LE(written * 10000u, yarv::targets::kSizeCheckBytes + 30000u);
    EXPECT_LT(fileSize(logPath()), 20000);
}

TEST_F(RotationTest, TruncationThatFailsUnderAMappedReaderLosesNothingAndDoublesNothing) {
    auto target = openTarget();
    const std::uint64_t start = clock.nowMs();
    setFileSize(logPath(), kLimit);
    write(*target, 30, L"one", start + 3600000);
    {
        // A reader that maps the file: it can be copied, not emptied.
        const MappedReader reader(logPath());
        ASSERT_TRUE(reader.mapped());
        write(*target, 30, L"two", start + 3601000);  // checks: backs up, cannot empty
        ASSERT_TRUE(awaitRotation(*target, backupPath()));
        write(*target, 30, L"three", start + 3602000);
    }
    // The file still holds what its backup holds; the records go on behind it.
    EXPECT_GT(fileSize(logPath()), kLimit);
    // A second of record time later a new backup takes only what followed.
    clock.setLocal(2021, 1, 21, 15, 4, 7);
    write(*target, 30, L"four", start + 3603000);
    write(*target, 30, L"five", start + 3604000);
    ASSERT_TRUE(target->awaitRotationsIdle(kRotationWaitMs));
    target->uninitialize();
    // Two backups, the second beginning where the first ends.
    EXPECT_EQ(testing_support::filesMatching(temp.path(), backupPattern()).size(), 2u);
    EXPECT_EQ(messagesEverywhere({backupPath(), backupPath(L"1-21-2021 15-04-07")}),
              (Messages{L"one", L"two", L"three", L"four", L"five"}));
    EXPECT_LT(fileSize(logPath()), 4096);
}

// Two processes write through rotations while a reader maps the log: the
// backups they make while it cannot be emptied, and the one that empties it
// once the view is gone, hold every record once between them and the log.
TEST_F(RotationTest, TwoProcessesAndAMappedReaderPutNoRecordInTwoFiles) {
    {
        std::wstring filler = L"\xFEFF";  // the mark, once encoded
        const std::wstring fillerLine = L"filler " + std::wstring(60, L'f') + L"\r\n";
        while ((filler.size() + fillerLine.size()) * 2 < static_cast<std::size_t>(kLimit - 65536)) {
            filler += fillerLine;
        }
        const auto* raw = reinterpret_cast<const unsigned char*>(filler.data());
        writeBytes(logPath(), Bytes(raw, raw + filler.size() * 2));
    }
    const std::wstring pattern = backupPattern();
    auto backupBytes = [&] {
        long long bytes = 0;
        for (const auto& name : testing_support::filesMatching(temp.path(), pattern)) {
            bytes += fileSize(temp.file(name));
        }
        return bytes;
    };
    MappedReader reader(logPath());
    ASSERT_TRUE(reader.mapped());
    testing_support::NamedEvent started1(testing_support::uniqueName(L"halvex-started"));
    testing_support::NamedEvent started2(testing_support::uniqueName(L"halvex-started"));
    testing_support::NamedEvent stop(testing_support::uniqueName(L"halvex-stop"));
    testing_support::ChildProcess first(kPeer, {L"write-until", bareName, L"first", started1.name(), stop.name()});
    testing_support::ChildProcess second(kPeer, {L"write-until", bareName, L"second", started2.name(), stop.name()});
    ASSERT_TRUE(started1.wait() && started2.wait());

    // A backup is made but the log stays; a later rotation, a second on, goes on with that backup.
    long long firstBackup = 0;
    for (int i = 0; i < 4000 && firstBackup == 0; ++i) {
        firstBackup = backupBytes();
        ::Sleep(5);
    }
    ASSERT_GT(firstBackup, 0) << "no rotation while the reader mapped the log";
    for (int i = 0; i < 4000 && backupBytes() == firstBackup; ++i) {
        ::Sleep(5);
    }
    ASSERT_GT(backupBytes(), firstBackup) << "no second rotation while the reader mapped the log";
    EXPECT_GE(fileSize(logPath()), kLimit);
    reader.unmap();
    // Emptied within moments of the view's end.
    for (int i = 0; i < 4000 && fileSize(logPath()) >= kLimit; ++i) {
        ::Sleep(5);
    }
    EXPECT_LT(fileSize(logPath()), kLimit);
    stop.set();
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(second.wait(), 0);

    std::vector<PeerRecord> all = parsePeerRecords(lines());
    for (const auto& name : testing_support::filesMatching(temp.path(), pattern)) {
        const auto some = parsePeerRecords(testing_support::logLines(temp.file(name)), L"filler ");
        all.insert(all.end(), some.begin(), some.end());
    }
    std::map<std::wstring, std::vector<unsigned>> seen;
    for (const auto& record : all) {
        seen[record.tag].push_back(record.number);
    }
    for (const wchar_t* tag : {L"first", L"second"}) {
        std::vector<unsigned>& numbers = seen[tag];
        std::sort(numbers.begin(), numbers.end());
        ASSERT_FALSE(numbers.empty());
        for (std::size_t n = 0; n < numbers.size(); ++n) {
            ASSERT_EQ(numbers[n], n) << testing_support::toUtf8(tag) << ": a record missing or in two files";
        }
    }
}

}  // namespace
