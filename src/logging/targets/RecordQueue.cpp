#include "logging/targets/RecordQueue.h"

#include "logging/targets/LogTargetConstants.h"

#include <utility>

namespace yarv {

using platform::CriticalSectionLock;

namespace {

// A thread that has ended (or whose identifier no longer names a thread).
bool threadHasEnded(DWORD id) {
    platform::UniqueHandle thread(::OpenThread(SYNCHRONIZE, FALSE, id));
    if (!thread.valid()) {
        return ::GetLastError() == ERROR_INVALID_PARAMETER;
    }
    return ::WaitForSingleObject(thread.get(), 0) == WAIT_OBJECT_0;
}

}  // namespace

RecordQueue::RecordQueue(std::size_t boundChars, const platform::Clock& clock)
    : boundChars_(boundChars), clock_(clock), handOff_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

void RecordQueue::becomeWriter() {
    // A batch left by a writer that ended inside its call may or may not be
    // in the file: counted as dropped, so that it is never written twice.
    dropped_ += inFlight_;
    inFlight_ = 0;
    writerActive_ = true;
    writerThread_ = ::GetCurrentThreadId();
    writerSeenMs_ = clock_.tickMs();
}

bool RecordQueue::writerHasEnded() {
    // A writer at work shows progress with every batch; only one that has
    // been quiet a while is looked at, once every so often.
    const std::uint64_t now = clock_.tickMs();
    if (writerThread_ == ::GetCurrentThreadId() || now - writerSeenMs_ < targets::kWriterStaleMs) {
        return false;
    }
    writerSeenMs_ = now;
    return threadHasEnded(writerThread_);
}

RecordQueue::Turn RecordQueue::push(QueuedRecord&& record, std::uint64_t& sequence) {
    CriticalSectionLock lock(lock_);
    record.sequence = lastSequence_ + 1;
    const std::size_t chars = record.line.size();
    records_.push_back(std::move(record));
    // Counted only once it is in: a failed push leaves the bound exact.
    queuedChars_ += chars;
    sequence = ++lastSequence_;
    dropBeyondBound();
    if (!writerActive_ || writerHasEnded()) {
        becomeWriter();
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
        writerThread_ = ::GetCurrentThreadId();
        writerSeenMs_ = clock_.tickMs();
        return true;
    }
    successorWaiting_ = false;
    if (writerHasEnded()) {
        becomeWriter();
        return true;
    }
    // The writer is still at its batch: it keeps the role and its records.
    handOffWanted_ = true;
    return false;
}

bool RecordQueue::claimIdle() {
    CriticalSectionLock lock(lock_);
    if ((writerActive_ && !writerHasEnded()) || (records_.empty() && dropped_ == 0 && inFlight_ == 0)) {
        return false;
    }
    becomeWriter();
    return true;
}

bool RecordQueue::claimForFlush(bool exiting, unsigned long waitMs) {
    const std::uint64_t start = clock_.tickMs();
    for (;;) {
        {
            CriticalSectionLock lock(lock_);
            if (records_.empty() && dropped_ == 0 && inFlight_ == 0) {
                return false;
            }
            if (!writerActive_ || exiting || writerHasEnded()) {
                successorWaiting_ = false;
                handedOn_ = false;
                becomeWriter();
                return true;
            }
        }
        if (clock_.tickMs() - start >= waitMs) {
            return false;
        }
        clock_.sleepMs(1);
    }
}

void RecordQueue::takeBatch(std::size_t maxChars, RecordBatch& batch) {
    batch.records.clear();
    CriticalSectionLock lock(lock_);
    std::size_t chars = 0;
    while (!records_.empty() && (batch.records.empty() || chars + records_.front().line.size() <= maxChars)) {
        batch.records.push_back(std::move(records_.front()));
        chars += batch.records.back().line.size();
        records_.pop_front();
        queuedChars_ -= batch.records.back().line.size();
    }
    batch.dropped = dropped_;
    dropped_ = 0;
    inFlight_ = static_cast<std::uint32_t>(batch.records.size()) + batch.dropped;
    writerSeenMs_ = clock_.tickMs();
}

void RecordQueue::batchWritten(RecordBatch& batch) {
    CriticalSectionLock lock(lock_);
    inFlight_ = 0;
    writerSeenMs_ = clock_.tickMs();
    batch.records.clear();
    batch.dropped = 0;
}

void RecordQueue::putBack(RecordBatch& batch) {
    CriticalSectionLock lock(lock_);
    inFlight_ = 0;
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

void RecordQueue::countDropped(std::uint32_t records) {
    CriticalSectionLock lock(lock_);
    dropped_ += records;
}

std::uint32_t RecordQueue::takeDropped() {
    CriticalSectionLock lock(lock_);
    const std::uint32_t dropped = dropped_;
    dropped_ = 0;
    return dropped;
}

void RecordQueue::discard() {
    CriticalSectionLock lock(lock_);
    dropped_ += static_cast<std::uint32_t>(records_.size());
    records_.clear();
    queuedChars_ = 0;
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
    writerThread_ = 0;
}

}  // namespace yarv
