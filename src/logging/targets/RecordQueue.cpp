#include "logging/targets/RecordQueue.h"

#include <utility>

namespace yarv {

using platform::CriticalSectionLock;

RecordQueue::RecordQueue(std::size_t boundChars)
    : boundChars_(boundChars), handOff_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

RecordQueue::Turn RecordQueue::push(QueuedRecord&& record, std::uint64_t& sequence) {
    CriticalSectionLock lock(lock_);
    record.sequence = ++lastSequence_;
    sequence = record.sequence;
    queuedChars_ += record.line.size();
    records_.push_back(std::move(record));
    dropBeyondBound();
    if (!writerActive_) {
        writerActive_ = true;
        handOffWanted_ = false;
        return Turn::Write;
    }
    // Without an event to wait on there is no taking over: the writer goes on.
    if (handOffWanted_ && !successorWaiting_ && handOff_.valid()) {
        handOffWanted_ = false;
        successorWaiting_ = true;
        return Turn::AwaitHandOff;
    }
    return Turn::Return;
}

bool RecordQueue::awaitHandOff(DWORD timeoutMs) {
    ::WaitForSingleObject(handOff_.get(), timeoutMs);
    CriticalSectionLock lock(lock_);
    if (handedOn_) {
        handedOn_ = false;
        // Handed on just after the wait gave up: the event is still set.
        ::ResetEvent(handOff_.get());
        return true;
    }
    // The writer is still at its batch: it keeps the role and its records.
    successorWaiting_ = false;
    handOffWanted_ = true;
    return false;
}

bool RecordQueue::claimIdle() {
    CriticalSectionLock lock(lock_);
    if (writerActive_ || (records_.empty() && dropped_ == 0)) {
        return false;
    }
    writerActive_ = true;
    return true;
}

void RecordQueue::takeBatch(std::size_t maxChars, std::vector<QueuedRecord>& batch, std::uint32_t& dropped) {
    batch.clear();
    CriticalSectionLock lock(lock_);
    std::size_t chars = 0;
    while (!records_.empty() && (batch.empty() || chars + records_.front().line.size() <= maxChars)) {
        chars += records_.front().line.size();
        batch.push_back(std::move(records_.front()));
        records_.pop_front();
    }
    queuedChars_ -= chars;
    dropped = dropped_;
    dropped_ = 0;
}

void RecordQueue::putBack(std::vector<QueuedRecord>& batch, std::uint32_t dropped) {
    CriticalSectionLock lock(lock_);
    for (auto record = batch.rbegin(); record != batch.rend(); ++record) {
        queuedChars_ += record->line.size();
        records_.push_front(std::move(*record));
    }
    batch.clear();
    dropped_ += dropped;
    dropBeyondBound();
}

void RecordQueue::discard() {
    CriticalSectionLock lock(lock_);
    records_.clear();
    queuedChars_ = 0;
    dropped_ = 0;
}

bool RecordQueue::continueAfterBatch(std::uint64_t ownSequence, std::uint64_t lastWritten) {
    CriticalSectionLock lock(lock_);
    if (successorWaiting_ || (records_.empty() && dropped_ == 0)) {
        passOrRelease();
        return false;
    }
    if (lastWritten >= ownSequence) {
        // Our own record is out: the next thread that comes takes over.
        handOffWanted_ = true;
    }
    return true;
}

void RecordQueue::leave() {
    CriticalSectionLock lock(lock_);
    passOrRelease();
}

void RecordQueue::dropBeyondBound() {
    while (queuedChars_ > boundChars_ && records_.size() > 1) {
        queuedChars_ -= records_.front().line.size();
        records_.pop_front();
        ++dropped_;
    }
}

void RecordQueue::passOrRelease() {
    handOffWanted_ = false;
    if (successorWaiting_) {
        // The role goes to the waiting thread; writerActive_ stays set.
        successorWaiting_ = false;
        handedOn_ = true;
        ::SetEvent(handOff_.get());
        return;
    }
    writerActive_ = false;
}

}  // namespace yarv
