#include "logging/targets/RecordQueue.h"

#include <utility>

namespace yarv::targets {
namespace {

// Spare nodes kept at most: a batch's worth of the usual records.
constexpr std::size_t kMostSpareNodes = 1024;

}  // namespace

RecordQueue::~RecordQueue() {
    while (first() != nullptr) {
        delete popFront();
    }
    while (spare_ != nullptr) {
        Node* node = spare_;
        spare_ = node->next.load(std::memory_order_relaxed);
        delete node;
    }
}

RecordQueue::Node* RecordQueue::nodeFor(QueuedRecord&& record) {
    if (spare_ == nullptr) {
        Node* node = new Node;
        node->record = std::move(record);
        return node;
    }
    Node* node = spare_;
    spare_ = node->next.load(std::memory_order_relaxed);
    --spares_;
    node->next.store(nullptr, std::memory_order_relaxed);
    node->record = std::move(record);
    return node;
}

void RecordQueue::recycle(Node* node) {
    if (spares_ >= kMostSpareNodes) {
        delete node;
        return;
    }
    std::wstring().swap(node->record.line);  // a dropped record's text is not kept
    node->next.store(spare_, std::memory_order_relaxed);
    spare_ = node;
    ++spares_;
}

std::uint64_t RecordQueue::push(QueuedRecord&& record) {
    Node* node = nodeFor(std::move(record));
    node->record.sequence = lastSequence_ + 1;
    const std::size_t chars = node->record.line.size();
    // The one store that puts it in the chain; the newest end follows.
    tail_->next.store(node, std::memory_order_release);
    tail_ = node;
    queuedChars_ += chars;
    ++lastSequence_;
    dropBeyondBound();
    return lastSequence_;
}

RecordQueue::Node* RecordQueue::popFront() {
    Node* oldest = first();
    head_.next.store(oldest->next.load(std::memory_order_relaxed), std::memory_order_release);
    if (tail_ == oldest) {
        tail_ = &head_;
    }
    queuedChars_ -= oldest->record.line.size();
    return oldest;
}

void RecordQueue::pushFront(QueuedRecord&& record) {
    Node* node = nodeFor(std::move(record));
    node->next.store(first(), std::memory_order_relaxed);
    head_.next.store(node, std::memory_order_release);
    if (tail_ == &head_) {
        tail_ = node;
    }
    queuedChars_ += node->record.line.size();
}

void RecordQueue::takeBatch(std::size_t maxChars, RecordBatch& batch) {
    batch.records.clear();
    std::size_t chars = 0;
    for (Node* oldest = first();
         oldest != nullptr && (batch.records.empty() || chars + oldest->record.line.size() <= maxChars);
         oldest = first()) {
        // Room first: a batch that cannot grow leaves the record in the chain.
        batch.records.emplace_back();
        Node* taken = popFront();
        chars += taken->record.line.size();
        batch.records.back() = std::move(taken->record);
        ++inFlight_;
        recycle(taken);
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
            pushFront(std::move(*record));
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
    // The spares may be half linked: left to the process's end.
    spare_ = nullptr;
    spares_ = 0;
    dropInFlight();
}

std::uint32_t RecordQueue::takeDropped() {
    const std::uint32_t dropped = dropped_;
    dropped_ = 0;
    return dropped;
}

void RecordQueue::discard() {
    while (first() != nullptr) {
        recycle(popFront());
        ++dropped_;
    }
    queuedChars_ = 0;
}

void RecordQueue::dropBeyondBound() {
    while (queuedChars_ > boundChars_ && first() != tail_) {
        recycle(popFront());
        ++dropped_;
    }
}

}  // namespace yarv::targets
