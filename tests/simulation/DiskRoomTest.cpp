// The rotation on a volume short of room, on the simulated volume: no copy
// begins without room for it and a margin, and one that meets a full disk
// all the same is undone.
#include "fs/SimFileSystem.h"
#include "logging/targets/LogMutex.h"
#include "logging/targets/LogRotator.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/RecordWriter.h"
#include "logging/targets/RotationScheduler.h"
#include "logging/targets/RotationNames.h"
#include "logging/targets/SharedLogFile.h"
#include "platform/Clock.h"
#include "platform/KernelObjects.h"
#include "platform/OneShotTimer.h"

#include "NoPoolThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

namespace {

using yarv::targets::RotationOutcome;

constexpr wchar_t kFolder[] = L"C:\\Temp\\";
constexpr std::int64_t kLimit = yarv::targets::kRotationSizeBytes;
constexpr std::uint64_t kMargin = yarv::targets::kDiskRoomMarginBytes;

// A volume that says it has room it has not (another writer took it since
// it was asked, a quota the listing does not know of).
class OverstatedRoom final : public sim::SimFileSystem {
public:
    OverstatedRoom() : SimFileSystem(sim::DeleteMode::Classic) {}
    BOOL freeSpace(const wchar_t*, std::uint64_t* availableToCaller) override {
        *availableToCaller = 1ULL << 40;
        return TRUE;
    }
};

class DiskRoomTest : public ::testing::Test {
protected:
    void prepare(sim::SimFileSystem& files) {
        files.makeFolder(kFolder);
        // A log of whole lines, past the limit.
        std::vector<unsigned char> bytes{0xFF, 0xFE};
        const std::wstring line = L"a record of the log\r\n";
        while (static_cast<std::int64_t>(bytes.size()) < kLimit + 4096) {
            const auto* from = reinterpret_cast<const unsigned char*>(line.data());
            bytes.insert(bytes.end(), from, from + line.size() * sizeof(wchar_t));
        }
        files.setContents(logPath(), bytes);
        log_ = bytes;
    }
    std::wstring logPath() const { return std::wstring(kFolder) + bareName_; }

    // The parts of one process on `files`, which live on after a rotation
    // as a target's do (a rotator that went would take its copy with it).
    struct Writer {
        explicit Writer(sim::SimFileSystem& files, const std::wstring& bareName)
            : platform(platform::systemClock(), files, platform::systemKernelObjects(), platform::poolTimers()),
              file(platform),
              mutex(platform),
              rotator(platform) {
            EXPECT_TRUE(file.place(kFolder, bareName));
            EXPECT_TRUE(mutex.open(bareName.c_str()));
        }
        // Claims under the mutex, copies without it (`meanwhile` is what
        // other writers append then), then the last step.
        RotationOutcome rotate(const std::function<void()>& meanwhile = {}) {
            RotationOutcome outcome = RotationOutcome::CopyFailed;
            {
                platform::MutexOwnership held;
                yarv::targets::WaitBudget budget(yarv::targets::kInitializeWaitMs,
                                                 yarv::targets::WaitBudget::Backoff::Ignore);
                EXPECT_EQ(mutex.tryAcquire(budget, held), yarv::targets::LogMutex::Wait::Acquired);
                outcome = rotator.begin(file, mutex);
            }
            if (outcome == RotationOutcome::Claimed) {
                if (meanwhile) {
                    meanwhile();
                }
                const std::atomic<bool> notCancelled{false};
                outcome = rotator.copy(file, mutex, notCancelled);
                if (outcome == RotationOutcome::Copied) {
                    outcome = rotator.lastStep(file, mutex);
                }
            }
            return outcome;
        }

        platform::Platform platform;
        yarv::targets::SharedLogFile file;
        yarv::targets::LogMutex mutex;
        yarv::targets::LogRotator rotator;
    };
    static std::vector<std::wstring> namesIn(const sim::SimFileSystem& files) {
        std::vector<std::wstring> names;
        for (const sim::ListedFile& file : files.list(kFolder)) {
            names.push_back(file.name);
        }
        return names;
    }
    bool claimed() const {
        const std::wstring claim = yarv::targets::rotationClaimName(bareName_);
        const HANDLE event = ::OpenEventW(SYNCHRONIZE, FALSE, claim.c_str());
        if (event != nullptr) {
            ::CloseHandle(event);
        }
        return event != nullptr;
    }

    std::wstring bareName_ = L"DiskRoom-" + std::to_wstring(::GetCurrentProcessId()) + L".log";
    std::vector<unsigned char> log_;
};

TEST_F(DiskRoomTest, NoCopyBeginsWithoutRoomForItAndTheMargin) {
    struct Case {
        std::uint64_t roomPastTheLog;  // what the volume says is free, past the log's size
        RotationOutcome expected;
    };
    const Case cases[] = {
        {kMargin / 2, RotationOutcome::DiskFull},
        {kMargin + kMargin / 2, RotationOutcome::Rotated},
    };
    for (const Case& c : cases) {
        sim::SimFileSystem files(sim::DeleteMode::Classic);
        prepare(files);
        // The volume itself has room enough; the caller's share of it (a quota) is what is asked.
        files.setQuota(files.currentProcess(), static_cast<std::uint64_t>(kLimit) + c.roomPastTheLog);
        Writer writer(files, bareName_);
        EXPECT_EQ(writer.rotate(), c.expected) << c.roomPastTheLog;
        if (c.expected == RotationOutcome::DiskFull) {
            // Not a byte written: no copy made and undone, the log as it was.
            EXPECT_TRUE(files.removals().empty());
            EXPECT_EQ(namesIn(files), std::vector<std::wstring>{bareName_});
            EXPECT_EQ(files.contents(logPath()), log_);
        }
        EXPECT_FALSE(claimed());
    }
}

TEST_F(DiskRoomTest, ACopyThatMeetsAFullDiskIsUndoneAndTheLogKept) {
    OverstatedRoom files;
    prepare(files);
    files.setCapacity(files.totalBytes() + static_cast<std::uint64_t>(kLimit) / 2);
    Writer writer(files, bareName_);
    EXPECT_EQ(writer.rotate(), RotationOutcome::DiskFull);
    // No copy under any name, and its room given back; the log untouched.
    EXPECT_EQ(namesIn(files), std::vector<std::wstring>{bareName_});
    EXPECT_EQ(files.totalBytes(), log_.size());
    EXPECT_EQ(files.contents(logPath()), log_);
    EXPECT_FALSE(claimed());
}

// The disk fills while the copy catches up with what writers appended
// meanwhile: the part of a block it took is no backup's end; the copy is
// undone, not named nor gone on with behind that part.
TEST_F(DiskRoomTest, ACopyThatMeetsAFullDiskWhileCatchingUpIsUndone) {
    OverstatedRoom files;
    prepare(files);
    // Room for the copy of the log as it was claimed, and half a mebibyte more.
    files.setCapacity(files.totalBytes() + log_.size() + kMargin / 2);
    Writer writer(files, bareName_);
    std::vector<unsigned char> grown;
    const RotationOutcome outcome = writer.rotate([&]() {
        // Writers append 3 MiB while the copy is made (in place of the room it will want).
        grown = log_;
        const std::vector<unsigned char> more(grown.begin() + 2, grown.begin() + 2 + 3 * kMargin);
        grown.insert(grown.end(), more.begin(), more.end());
        files.setCapacity(files.capacity() + 3 * kMargin);
        files.setContents(logPath(), grown);
        files.setCapacity(files.totalBytes() + log_.size() + kMargin / 2);
    });
    EXPECT_EQ(outcome, RotationOutcome::DiskFull);
    EXPECT_EQ(namesIn(files), std::vector<std::wstring>{bareName_});
    EXPECT_EQ(files.contents(logPath()), grown);
    EXPECT_FALSE(claimed());
}

// While a rotation waits for room, a host's records leave the volume's room
// to the log's copy: they wait in the queue (what it cannot keep is said as
// lost to the full disk), and once room is made the rotation comes first,
// then the records, in the emptied log.
TEST_F(DiskRoomTest, WhileARotationWaitsForRoomRecordsLeaveTheRoomToIt) {
    sim::SimFileSystem files(sim::DeleteMode::Classic);
    prepare(files);
    files.setCapacity(files.totalBytes() + 5 * kMargin);  // room for records, not for a copy
    testing_support::NoPoolThreads onTheCallersThread;
    const platform::Platform platform(platform::systemClock(), files, platform::systemKernelObjects(),
                                      onTheCallersThread);
    yarv::targets::SharedLogFile file(platform);
    ASSERT_TRUE(file.place(kFolder, bareName_));
    yarv::targets::LogMutex mutex(platform);
    ASSERT_TRUE(mutex.open(bareName_.c_str()));
    yarv::targets::RotationScheduler scheduler(platform, file, mutex, [](void*) {}, nullptr);
    yarv::targets::RecordFormatter formatter{L" | "};
    yarv::targets::WriterRole role{yarv::targets::kQueueBoundChars, platform::systemClock()};
    const std::wstring channel = L"QEL";
    yarv::targets::RecordWriter writer{platform::systemClock(), formatter, channel, mutex, file, scheduler, role};
    const auto now = static_cast<std::int64_t>(platform::systemClock().nowMs() / 1000);
    scheduler.restart(now);
    const auto write = [&](const wchar_t* line, std::int64_t second) {
        yarv::targets::QueuedRecord record;
        record.line = line;
        record.second = second;
        ASSERT_TRUE(writer.admit(record));
        writer.write(std::move(record));
    };
    write(L"an hour on\r\n", now + 3600);  // written: the record after it checks
    const std::vector<unsigned char> before = files.contents(logPath());
    write(L"first\r\n", now + 3601);  // the check finds no room for a copy
    EXPECT_EQ(files.contents(logPath()), before) << "the record took the room the copy needs";
    EXPECT_EQ(namesIn(files), std::vector<std::wstring>{bareName_});

    files.setCapacity(files.capacity() + 3 * static_cast<std::uint64_t>(kLimit));
    write(L"second\r\n", now + 3602);
    std::vector<std::wstring> names = namesIn(files);
    ASSERT_EQ(names.size(), 2u) << "no backup once room was made";
    const std::wstring backup = names[0] == bareName_ ? names[1] : names[0];
    EXPECT_EQ(files.contents(std::wstring(kFolder) + backup), before);
    const std::vector<unsigned char>& emptied = files.contents(logPath());
    const std::wstring expected = L"\xFEFF" L"first\r\nsecond\r\n";
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(emptied.data()), emptied.size() / sizeof(wchar_t)),
              expected);
    scheduler.stop();
}

}  // namespace
