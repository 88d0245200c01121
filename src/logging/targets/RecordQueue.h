#pragma once

#include <atomic>
#include <cstdint>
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
//
// The records are a chain that every change leaves whole at each step (a
// record is linked in, or taken off, by one store), so that a thread ended
// at process exit in the middle of a change leaves a chain the last flush
// can still follow: repairAfterOrphanedLock.
class RecordQueue {
public:
    explicit RecordQueue(std::size_t boundChars) : boundChars_(boundChars) {}
    ~RecordQueue();
    RecordQueue(const RecordQueue&) = delete;
    RecordQueue& operator=(const RecordQueue&) = delete;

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
    // At process exit, after a thread ended while it held the owner's lock:
    // the chain is taken as it stands (a record being linked in is kept, one
    // being taken off is gone with its batch) and the counts made from it.
    void repairAfterOrphanedLock();

    void countDropped(std::uint32_t records) { dropped_ += records; }
    std::uint32_t takeDropped();
    // Drops everything queued, counted.
    void discard();
    // Records dropped and not said yet.
    std::uint32_t dropped() const { return dropped_; }

    bool empty() const { return first() == nullptr && dropped_ == 0; }
    // Nothing queued, nothing to tell and no batch in flight.
    bool idle() const { return empty() && inFlight_ == 0; }

private:
    struct Node {
        QueuedRecord record;
        std::atomic<Node*> next{nullptr};
    };

    Node* first() const { return head_.next.load(std::memory_order_acquire); }
    // A node for `record`: a spare one, or a new one.
    Node* nodeFor(QueuedRecord&& record);
    // Unlinks the oldest record (the chain must not be empty); its node is
    // the caller's to recycle.
    Node* popFront();
    void pushFront(QueuedRecord&& record);
    // Keeps a node whose record has gone for a later one, within a bound.
    void recycle(Node* node);
    void dropBeyondBound();

    const std::size_t boundChars_;
    // Before the oldest record; tail_ is the newest, or head_ when none.
    Node head_;
    Node* tail_ = &head_;
    // Nodes of records gone, kept so that queueing allocates seldom; never in the chain.
    Node* spare_ = nullptr;
    std::size_t spares_ = 0;
    std::size_t queuedChars_ = 0;
    std::uint32_t dropped_ = 0;
    // Records (and their count) of the batch the writer has in hand.
    std::uint32_t inFlight_ = 0;
    std::uint64_t lastSequence_ = 0;
};

}  // namespace yarv::targets
