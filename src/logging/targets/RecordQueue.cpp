/*
 * Holds composed lines in a deque bounded by total characters, moves them out in batches and turns
 * what is lost into a count. The deque and queuedChars_ change together, so the figure matches the
 * lines held. A batch taken is settled by batchWritten, putBack or dropInFlight before the next,
 * because inFlight_ describes a single batch.
 */
#include "logging/targets/RecordQueue.h"

#include <utility>

namespace yarv::targets {

std::uint64_t RecordQueue::push(QueuedRecord&& record) {
    record.sequence = lastSequence_ + 1;
    const std::size_t chars = record.line.size();
    records_.push_back(std::move(record));
    // Counted only once it is in: a failed push leaves the bound exact.
    queuedChars_ += chars;
    ++lastSequence_;
    dropBeyondBound();
    return lastSequence_;
}

void RecordQueue::takeBatch(std::size_t maxChars, RecordBatch& batch) {
    batch.records.clear();
    std::size_t chars = 0;
    // With maxChars 100 and lines of 60, 30 and 20, the first two go (90) and the third waits; a
    // first line of 500 goes alone.
    while (!records_.empty() && (batch.records.empty() || chars + records_.front().line.size() <= maxChars)) {
        batch.records.push_back(std::move(records_.front()));
        chars += batch.records.back().line.size();
        records_.pop_front();
        queuedChars_ -= batch.records.back().line.size();
    }
    batch.dropped = dropped_;
    dropped_ = 0;
    // Three records carrying a count of 2 give 5, which dropInFlight would add to dropped_.
    inFlight_ = static_cast<std::uint32_t>(batch.records.size()) + batch.dropped;
}

void RecordQueue::batchWritten(RecordBatch& batch) {
    inFlight_ = 0;
    batch.records.clear();
    batch.dropped = 0;
}

void RecordQueue::putBack(RecordBatch& batch) {
    inFlight_ = 0;
    // Newest first, so that push_front leaves the oldest at the head again.
    for (auto record = batch.records.rbegin(); record != batch.records.rend(); ++record) {
        try {
            records_.push_front(std::move(*record));
            queuedChars_ += records_.front().line.size();
        } catch (...) {
            ++dropped_;  // out of memory: this one is counted instead
        }
    }
    batch.records.clear();
    dropped_ += batch.dropped;
    batch.dropped = 0;
    dropBeyondBound();
}

void RecordQueue::dropInFlight() {
    dropped_ += inFlight_;
    inFlight_ = 0;
}

std::uint32_t RecordQueue::takeDropped() {
    const std::uint32_t dropped = dropped_;
    dropped_ = 0;
    return dropped;
}

void RecordQueue::discard() {
    dropped_ += static_cast<std::uint32_t>(records_.size());
    records_.clear();
    queuedChars_ = 0;
}

void RecordQueue::dropBeyondBound() {
    while (queuedChars_ > boundChars_ && records_.size() > 1) {
        queuedChars_ -= records_.front().line.size();
        records_.pop_front();
        ++dropped_;
    }
}

}  // namespace yarv::targets
