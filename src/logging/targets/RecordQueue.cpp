#include "logging/targets/RecordQueue.h"

#include <utility>

namespace yarv::targets {

std::uint64_t RecordQueue::push(NodePtr node) {
    node->record.sequence = lastSequence_ + 1;
    node->next.store(nullptr, std::memory_order_relaxed);
    const std::size_t chars = node->record.line.size();
    Node* linked = node.release();
    // The one store that puts it in the chain; the newest end follows.
    tail_->next.store(linked, std::memory_order_release);
    tail_ = linked;
    queuedChars_ += chars;
    ++lastSequence_;
    dropBeyondBound();
    return lastSequence_;
}

RecordQueue::NodePtr RecordQueue::popFront() {
    Node* oldest = first();
    head_.next.store(oldest->next.load(std::memory_order_relaxed), std::memory_order_release);
    if (tail_ == oldest) {
        tail_ = &head_;
    }
    queuedChars_ -= oldest->record.line.size();
    return NodePtr(oldest);
}

void RecordQueue::pushFront(NodePtr node) {
    Node* linked = node.get();
    linked->next.store(first(), std::memory_order_relaxed);
    head_.next.store(node.release(), std::memory_order_release);
    if (tail_ == &head_) {
        tail_ = linked;
    }
    queuedChars_ += linked->record.line.size();
}

void RecordQueue::takeBatch(std::size_t maxChars, RecordBatch& batch) {
    batch.records.clear();
    std::size_t chars = 0;
    for (Node* oldest = first();
         oldest != nullptr && (batch.records.empty() || chars + oldest->record.line.size() <= maxChars);
         oldest = first()) {
        // Room first: a batch that cannot grow leaves the record in the chain.
        batch.records.emplace_back();
        NodePtr taken = popFront();
        chars += taken->record.line.size();
        batch.records.back() = std::move(taken->record);
        ++inFlight_;
    }
    batch.dropped = dropped_;
    dropped_ = 0;
    inFlight_ = static_cast<std::uint32_t>(batch.records.size()) + batch.dropped;
}

void RecordQueue::batchWritten(RecordBatch& batch) {
    inFlight_ = 0;
    batch.records.clear();
    batch.dropped = 0;
}

void RecordQueue::putBack(RecordBatch& batch) {
    inFlight_ = 0;
    for (auto record = batch.records.rbegin(); record != batch.records.rend(); ++record) {
        try {
            pushFront(std::make_unique<Node>(std::move(*record)));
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

void RecordQueue::repairAfterOrphanedLock() {
    tail_ = &head_;
    queuedChars_ = 0;
    for (Node* node = first(); node != nullptr; node = node->next.load(std::memory_order_acquire)) {
        tail_ = node;
        queuedChars_ += node->record.line.size();
        if (node->record.sequence > lastSequence_) {
            lastSequence_ = node->record.sequence;
        }
    }
    dropInFlight();
}

std::uint32_t RecordQueue::takeDropped() {
    const std::uint32_t dropped = dropped_;
    dropped_ = 0;
    return dropped;
}

void RecordQueue::discard() {
    while (first() != nullptr) {
        popFront();
        ++dropped_;
    }
    queuedChars_ = 0;
}

void RecordQueue::clear() {
    while (first() != nullptr) {
        popFront();
    }
}

void RecordQueue::dropBeyondBound() {
    while (queuedChars_ > boundChars_ && first() != tail_) {
        popFront();
        ++dropped_;
    }
}

}  // namespace yarv::targets
