// The record queue's roles and counts, driven from one thread step by step.
#include "FakeClock.h"
#include "logging/targets/RecordQueue.h"
#include "logging/targets/WriterRole.h"

#include <gtest/gtest.h>

namespace {

using yarv::targets::QueuedRecord;
using yarv::targets::RecordBatch;
using yarv::targets::WriterRole;
using Turn = WriterRole::Turn;

QueuedRecord record(const wchar_t* text) {
    QueuedRecord r;
    r.line = text;
    return r;
}

class RecordQueueTest : public ::testing::Test {
protected:
    // Keeps the sequence number of each push, so sequences[i] belongs to the i-th record pushed
    // through this helper.
    Turn push(const wchar_t* text) {
        std::uint64_t sequence = 0;
        const Turn turn = queue.push(record(text), sequence);
        sequences.push_back(sequence);
        return turn;
    }
    // Copies the texts and leaves the batch whole, so it can still go to batchWritten or putBack.
    std::vector<std::wstring> lines(const RecordBatch& batch) {
        std::vector<std::wstring> result;
        for (const auto& r : batch.records) {
            result.push_back(r.line);
        }
        return result;
    }

    testing_support::FakeClock clock;
    // Holds up to 1000 characters. The clock must stay declared above it, since members are built
    // in that order and the constructor takes the clock.
    WriterRole queue{1000, clock};
    std::vector<std::uint64_t> sequences;
    RecordBatch batch;
};

TEST_F(RecordQueueTest, WriterHandsOnToTheNextCallerOnceItsOwnRecordIsOut) {
    EXPECT_EQ(push(L"a"), Turn::Write);   // the writer
    EXPECT_EQ(push(L"b"), Turn::Return);  // left to it
    queue.takeBatch(1000, batch);
    EXPECT_EQ(lines(batch), (std::vector<std::wstring>{L"a", L"b"}));
    queue.batchWritten(batch);
    EXPECT_EQ(push(L"c"), Turn::Return);  // the writer goes on: its own record is out now
    EXPECT_TRUE(queue.continueAfterBatch(sequences[0], sequences[1]));
    // Unlike "c", this caller has to wait: continueAfterBatch has just kept the writer on after
    // its own record "a" went out, so the next caller is to take over.
    EXPECT_EQ(push(L"d"), Turn::AwaitHandOff);
    // The writer finishes its batch and passes the role.
    queue.takeBatch(1000, batch);
    queue.batchWritten(batch);
    EXPECT_FALSE(queue.continueAfterBatch(sequences[0], sequences[3]));
    EXPECT_TRUE(queue.awaitHandOff(0));
    queue.takeBatch(1000, batch);
    EXPECT_TRUE(batch.records.empty());
    EXPECT_FALSE(queue.continueAfterBatch(sequences[3], 0));
    EXPECT_EQ(push(L"e"), Turn::Write);  // nobody writes: the next caller does
}

TEST_F(RecordQueueTest, FailedBatchGoesBackWithItsDroppedCount) {
    ASSERT_EQ(push(L"old"), Turn::Write);
    queue.countDropped(3);
    queue.takeBatch(1000, batch);
    EXPECT_EQ(batch.dropped, 3u);
    // Both the record and the count of 3 must return, so the second take reports 3 again, neither
    // 0 nor 6.
    queue.putBack(batch);
    queue.takeBatch(1000, batch);
    EXPECT_EQ(batch.dropped, 3u);
    EXPECT_EQ(lines(batch), std::vector<std::wstring>{L"old"});
}

// Two records of 600 make 1200, so the first is dropped, and discard drops the second. The total
// of 2 still arrives, carried by a batch without records.
TEST_F(RecordQueueTest, RecordsPastTheBoundAndDiscardedOnesAreCounted) {
    const std::wstring big(600, L'x');
    ASSERT_EQ(push(big.c_str()), Turn::Write);
    push(big.c_str());  // over 1,000 characters: the oldest goes
    queue.discard();
    queue.takeBatch(1000, batch);
    EXPECT_TRUE(batch.records.empty());
    EXPECT_EQ(batch.dropped, 2u);
}

TEST_F(RecordQueueTest, ARecordLargerThanABatchGoesAlone) {
    // The large bound keeps all three records queued, so only the batch limit of 1000 divides
    // them. 5 and 5000 characters do not fit together, and the big one must still be taken, or it
    // would block "after" for good.
    WriterRole roomy(100000, clock);
    std::uint64_t sequence = 0;
    const std::wstring big(5000, L'b');
    roomy.push(record(L"small"), sequence);
    roomy.push(record(big.c_str()), sequence);
    roomy.push(record(L"after"), sequence);
    roomy.takeBatch(1000, batch);
    EXPECT_EQ(lines(batch), std::vector<std::wstring>{L"small"});
    roomy.takeBatch(1000, batch);
    EXPECT_EQ(lines(batch), std::vector<std::wstring>{big});
    roomy.takeBatch(1000, batch);
    EXPECT_EQ(lines(batch), std::vector<std::wstring>{L"after"});
}

// What the last flush does after a thread ended inside the role's lock at
// exit: the chain as it stands, the ended writer's batch counted as
// dropped, the order and the bound going on from there; records recycled
// from a batch never show again.
TEST(RecordQueueRepair, TheChainIsTakenAsItStandsAndTheBatchInFlightIsCounted) {
    yarv::targets::RecordQueue queue(1000);
    RecordBatch inFlight;
    RecordBatch batch;
    const std::uint64_t first = queue.push(record(L"a"));
    queue.push(record(L"b"));
    queue.takeBatch(1, inFlight);  // the ended writer's: "a"
    queue.push(record(L"c"));
    queue.repairAfterOrphanedLock();
    EXPECT_EQ(queue.push(record(L"d")), first + 3);
    queue.takeBatch(1000, batch);
    std::vector<std::wstring> taken;
    for (const auto& r : batch.records) {
        taken.push_back(r.line);
    }
    EXPECT_EQ(taken, (std::vector<std::wstring>{L"b", L"c", L"d"}));
    EXPECT_EQ(batch.dropped, 1u);
    queue.batchWritten(batch);
    EXPECT_TRUE(queue.idle());
}

}  // namespace
