// The writer's waits for the file, on a fake clock, with scripted waits: a
// caller that takes over from the writer in front of it has one budget for
// both waits, the hand-off's and the mutex's.
#include "FakeClock.h"
#include "ScopedTempFolder.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/RecordWriter.h"

#include <gtest/gtest.h>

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
class FreeMutexWaiter final : public yarv::targets::MutexWaiter {
public:
    DWORD wait(HANDLE, unsigned long timeoutMs) const override {
        asked.push_back(timeoutMs);
        return WAIT_OBJECT_0;
    }
    mutable Asked asked;
};

// The wait for the hand-off: `meanwhile` is what the writer in front does
// while the caller waits, on the fake clock.
class HandOffWaiter final : public yarv::targets::MutexWaiter {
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

}  // namespace
