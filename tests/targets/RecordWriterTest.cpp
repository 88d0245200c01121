// The writer's waits for the file, on a fake clock, with scripted waits: a
// caller that takes over from the writer in front of it has one budget for
// both waits, the hand-off's and the mutex's.
#include "FakeClock.h"
#include "BackupNames.h"
#include "FileContents.h"
#include "ScopedTempFolder.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/RecordWriter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace {

using yarv::targets::kBatchChars;
using yarv::targets::kRecordWaitMs;
using yarv::targets::QueuedRecord;
using yarv::targets::RecordBatch;
using yarv::targets::WriterRole;
using Asked = std::vector<unsigned long>;

// A mutex free whenever it is asked for; the time-outs asked are kept.
class FreeMutexWaiter final : public yarv::targets::ObjectWaiter {
public:
    DWORD wait(HANDLE, unsigned long timeoutMs) const override {
        asked.push_back(timeoutMs);
        return WAIT_OBJECT_0;
    }
    mutable Asked asked;
};

// The wait for the hand-off: `meanwhile` is what the writer in front does
// while the caller waits, on the fake clock.
class HandOffWaiter final : public yarv::targets::ObjectWaiter {
public:
    DWORD wait(HANDLE handOff, unsigned long timeoutMs) const override {
        asked.push_back(timeoutMs);
        if (meanwhile) {
            meanwhile();
        }
        return ::WaitForSingleObject(handOff, 0);
    }
    std::function<void()> meanwhile;
    mutable Asked asked;
};

QueuedRecord record(const wchar_t* line) {
    QueuedRecord queued;
    queued.line = line;
    return queued;
}

struct HandOffCase {
    unsigned long handOffMs;
    Asked mutexAsked;
};

class RecordWriterHandOffTest : public ::testing::TestWithParam<HandOffCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(mutex.open(testing_support::uniqueName(L"writer").c_str()));
        ASSERT_TRUE(file.place(temp.path(), L"writer.log"));
    }

    testing_support::ScopedTempFolder temp;
    testing_support::FakeClock clock;
    FreeMutexWaiter mutexWaiter;
    HandOffWaiter handOffWaiter;
    yarv::targets::LogMutex mutex{clock, mutexWaiter};
    yarv::targets::SharedLogFile file{clock};
    yarv::targets::RotationScheduler rotation{clock, file, mutex, [](void*) {}, nullptr};
    yarv::targets::RecordFormatter formatter{L" | "};
    WriterRole role{yarv::targets::kQueueBoundChars, clock, handOffWaiter};
    std::wstring channel = L"QEL";
    yarv::targets::RecordWriter writer{clock, formatter, channel, mutex, file, rotation, role};
};

TEST_P(RecordWriterHandOffTest, CallerAsksTheMutexOnlyForWhatTheHandOffLeft) {
    // This thread is the writer in front first: its own record is out, and
    // another waits behind it, so the next caller takes over.
    std::uint64_t own = 0;
    std::uint64_t next = 0;
    RecordBatch batch;
    ASSERT_EQ(role.push(record(L"own\r\n"), own), WriterRole::Turn::Write);
    role.takeBatch(kBatchChars, batch);
    role.batchWritten(batch);
    role.push(record(L"next\r\n"), next);
    ASSERT_TRUE(role.continueAfterBatch(own, own));
    // While the caller waits, the writer in front writes its last batch and hands on.
    handOffWaiter.meanwhile = [&] {
        clock.advanceTick(GetParam().handOffMs);
        role.takeBatch(kBatchChars, batch);
        role.batchWritten(batch);
        EXPECT_FALSE(role.continueAfterBatch(own, next));
    };

    writer.write(record(L"caller\r\n"));

    EXPECT_EQ(handOffWaiter.asked, Asked{kRecordWaitMs});
    EXPECT_EQ(mutexWaiter.asked, GetParam().mutexAsked);
}

INSTANTIATE_TEST_SUITE_P(OneBudget, RecordWriterHandOffTest,
                         ::testing::Values(HandOffCase{0, Asked{kRecordWaitMs}},
                                           HandOffCase{3, Asked{kRecordWaitMs - 3}},
                                           // Nothing left: one look without waiting.
                                           HandOffCase{kRecordWaitMs, Asked{0}}),
                         [](const ::testing::TestParamInfo<HandOffCase>& info) {
                             return "HandOffOf" + std::to_string(info.param.handOffMs) + "Ms";
                         });

// A writer and its parts on a file of its own, on a fake clock, its mutex's
// waits scripted by `waiter`.
struct WriterParts {
    WriterParts(testing_support::FakeClock& clock, const yarv::targets::ObjectWaiter& waiter)
        : mutex{clock, waiter},
          file{clock},
          rotation{clock, file, mutex, [](void*) {}, nullptr},
          role{yarv::targets::kQueueBoundChars, clock},
          writer{clock, formatter, channel, mutex, file, rotation, role} {
        EXPECT_TRUE(mutex.open(testing_support::uniqueName(L"writer").c_str()));
        EXPECT_TRUE(file.place(temp.path(), L"writer.log"));
    }
    std::wstring path() const { return temp.file(L"writer.log"); }

    testing_support::ScopedTempFolder temp;
    yarv::targets::LogMutex mutex;
    yarv::targets::SharedLogFile file;
    yarv::targets::RotationScheduler rotation;
    yarv::targets::RecordFormatter formatter{L" | "};
    WriterRole role;
    const std::wstring channel = L"QEL";
    yarv::targets::RecordWriter writer;
};

// A peer that lets go of the mutex `holdMs` after each time it is asked
// for, on the fake clock: a wait of less than that times out.
class BusyPeerWaiter final : public yarv::targets::ObjectWaiter {
public:
    BusyPeerWaiter(testing_support::FakeClock& clock, unsigned long holdMs) : clock_(clock), holdMs_(holdMs) {}
    DWORD wait(HANDLE, unsigned long timeoutMs) const override {
        if (timeoutMs < holdMs_) {
            clock_.advanceTick(timeoutMs);
            return WAIT_TIMEOUT;
        }
        clock_.advanceTick(holdMs_);
        ++acquired;
        return WAIT_OBJECT_0;
    }
    mutable unsigned acquired = 0;

private:
    testing_support::FakeClock& clock_;
    unsigned long holdMs_;
};

// Nothing comes after the last flush, so it may wait for a busy peer before
// each of its batches, each wait with the bound of its own: busy peers cost
// a closing writer none of what it had queued.
TEST(RecordWriterLastFlush, WaitsForABusyPeerBeforeEachBatchWithABoundOfItsOwn) {
    testing_support::FakeClock clock;
    BusyPeerWaiter peer{clock, yarv::targets::kInitializeWaitMs * 3 / 4};
    WriterParts parts{clock, peer};
    WriterRole& role = parts.role;

    // Three batches' worth, queued by a host call that found the file busy.
    const std::wstring line = std::wstring(kBatchChars / 2, L'r') + L"\r\n";
    for (int i = 0; i < 6; ++i) {
        std::uint64_t sequence = 0;
        role.push(record(line.c_str()), sequence);
    }
    role.leave();

    parts.writer.flush();
    EXPECT_GE(peer.acquired, 3u);
    parts.file.close();
    EXPECT_EQ(testing_support::fileSize(parts.path()),
              2 + 6 * static_cast<long long>(line.size() * sizeof(wchar_t)));
}

// What the last flush cannot write is dropped, and it tells how many
// (with those dropped before and not said yet): nothing comes after it to
// say so in the log.
TEST(RecordWriterLastFlush, TellsHowManyRecordsItCouldNotWrite) {
    struct Case {
        const char* name;
        unsigned long peerHoldMs;
        std::uint32_t unwritten;
    };
    const Case cases[] = {
        {"a peer holds the mutex past the flush's wait", yarv::targets::kInitializeWaitMs * 2, 4},
        {"the mutex is free", 0, 0},
    };
    for (const Case& c : cases) {
        testing_support::FakeClock clock;
        BusyPeerWaiter peer{clock, c.peerHoldMs};
        WriterParts parts{clock, peer};
        for (int i = 0; i < 3; ++i) {
            std::uint64_t sequence = 0;
            parts.role.push(record(L"queued\r\n"), sequence);
        }
        parts.role.countDropped(1);
        parts.role.leave();
        EXPECT_EQ(parts.writer.flush(), c.unwritten) << c.name;
    }
}

// The rotation's waits on the pool go through at once, but for its last
// step's, which holds until the test lets it go; the test thread's waits
// are counted.
class GatedLastStepWaiter final : public yarv::targets::ObjectWaiter {
public:
    GatedLastStepWaiter() : inLastStep(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
                            release(::CreateEventW(nullptr, TRUE, FALSE, nullptr)),
                            testThread(::GetCurrentThreadId()) {}
    DWORD wait(HANDLE, unsigned long) const override {
        if (::GetCurrentThreadId() == testThread) {
            ++testThreadWaits;
        } else if (++rotationHolds == 2) {
            // The catch-up's brief hold came first; this is the last step's.
            ::SetEvent(inLastStep.get());
            ::WaitForSingleObject(release.get(), 30000);
        }
        return WAIT_OBJECT_0;
    }
    platform::UniqueHandle inLastStep;
    platform::UniqueHandle release;
    const DWORD testThread;
    mutable std::atomic<unsigned> testThreadWaits{0};
    mutable std::atomic<unsigned> rotationHolds{0};
};

// While our own rotation takes its last step under the mutex, a host's call
// leaves its record queued and returns, rather than wait behind it; the
// pool writes it once the rotation is over.
TEST(RecordWriterGivesWay, AHostCallDoesNotWaitForOurOwnLastStep) {
    testing_support::FakeClock clock;
    GatedLastStepWaiter waiter;
    WriterParts parts{clock, waiter};
    yarv::targets::RotationScheduler& rotation = parts.rotation;
    yarv::targets::RecordWriter& writer = parts.writer;
    const std::int64_t now = static_cast<std::int64_t>(clock.nowMs() / 1000);
    rotation.restart(now);
    writer.start();
    testing_support::writeMarkedLog(parts.path(), yarv::targets::kRotationSizeBytes, 'a');

    rotation.wrote(now + yarv::targets::kSizeCheckIntervalSeconds, 0);
    rotation.checkWhenDue();  // starts the rotation on the pool
    ASSERT_EQ(::WaitForSingleObject(waiter.inLastStep.get(), 30000), WAIT_OBJECT_0);
    ASSERT_TRUE(rotation.inLastStep());
    waiter.testThreadWaits = 0;
    writer.write(record(L"host\r\n"));
    EXPECT_EQ(waiter.testThreadWaits.load(), 0u) << "the host's call waited for our own last step";

    ::SetEvent(waiter.release.get());
    ASSERT_TRUE(rotation.awaitIdle(30000));
    writer.writeDelayed();
    rotation.stop();
    writer.flush();
    parts.file.close();
    EXPECT_EQ(testing_support::logLines(parts.path()), std::vector<std::wstring>{L"host"});
}

}  // namespace
