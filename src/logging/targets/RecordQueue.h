#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace yarv::targets {

// One composed record on its way to the file: its line with the line end,
// the second it was stamped with (the size check runs on record time), and
// its place in the process's order.
struct QueuedRecord {
    std::wstring line;
    std::int64_t second = 0;
    std::uint64_t sequence = 0;
};

// What the writer takes from the queue for one write: the oldest records and
// the count of those dropped since the last batch.
struct RecordBatch {
    std::vector<QueuedRecord> records;
    std::uint32_t dropped = 0;
};

// The records of one process waiting for the shared log file, oldest first,
// within a bound of characters, and the count of those that were dropped.
// Not synchronised: WriterRole, which owns it, holds its lock around every call.
class RecordQueue {
public:
    explicit RecordQueue(std::size_t boundChars) : boundChars_(boundChars) {}

    // Queues the record and gives it its place in the order. Past the bound
    // the oldest records are dropped and counted; the newest is always kept.
    std::uint64_t push(QueuedRecord&& record);
    // Takes the oldest records, up to `maxChars` (at least one). They are in
    // flight until batchWritten or putBack.
    void takeBatch(std::size_t maxChars, RecordBatch& batch);
    void batchWritten(RecordBatch& batch);
    // The batch could not be written: it goes back to the front, its count with it.
    void putBack(RecordBatch& batch);
    // A batch in flight whose writer ended inside its call may or may not be
    // in the file: counted as dropped, so that it is never written twice.
    void dropInFlight();

    void countDropped(std::uint32_t records) { dropped_ += records; }
    std::uint32_t takeDropped();
    // Drops everything queued, counted.
    void discard();

    bool empty() const { return records_.empty() && dropped_ == 0; }
    // Nothing queued, nothing to tell and no batch in flight.
    bool idle() const { return empty() && inFlight_ == 0; }

private:
    void dropBeyondBound();

    const std::size_t boundChars_;
    std::deque<QueuedRecord> records_;
    std::size_t queuedChars_ = 0;
    std::uint32_t dropped_ = 0;
    // Records (and their count) of the batch the writer has in hand.
    std::uint32_t inFlight_ = 0;
    std::uint64_t lastSequence_ = 0;
};

}  // namespace yarv::targets
