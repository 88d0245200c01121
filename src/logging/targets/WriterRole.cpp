#include "logging/targets/WriterRole.h"

#include "logging/targets/LogTargetConstants.h"

#include <utility>

namespace yarv::targets {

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

WriterRole::WriterRole(std::size_t boundChars, const platform::Clock& clock, const ObjectWaiter& waiter)
    : clock_(clock),
      waiter_(waiter),
      queue_(boundChars),
      handOff_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      writerIdle_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

void WriterRole::becomeWriter() {
    queue_.dropInFlight();
    writerActive_ = true;
    writerThread_ = ::GetCurrentThreadId();
    writerSeenMs_ = clock_.tickMs();
}

bool WriterRole::writerHasEnded() {
    // A writer at work shows progress with every batch; only one that has
    // been quiet a while is looked at, once every so often.
    const std::uint64_t now = clock_.tickMs();
    if (writerThread_ == ::GetCurrentThreadId() || now - writerSeenMs_ < kWriterStaleMs) {
        return false;
    }
    writerSeenMs_ = now;
    return threadHasEnded(writerThread_);
}

WriterRole::Turn WriterRole::push(QueuedRecord&& record, std::uint64_t& sequence) {
    CriticalSectionLock lock(lock_);
    sequence = queue_.push(std::move(record));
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

bool WriterRole::awaitHandOff(DWORD timeoutMs) {
    waiter_.wait(handOff_.get(), timeoutMs);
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

bool WriterRole::claimIdle() {
    CriticalSectionLock lock(lock_);
    if ((writerActive_ && !writerHasEnded()) || queue_.idle()) {
        return false;
    }
    becomeWriter();
    return true;
}

bool WriterRole::claimForFlush(bool exiting, unsigned long waitMs) {
    const std::uint64_t start = clock_.tickMs();
    for (;;) {
        {
            CriticalSectionLock lock(lock_);
            if (queue_.idle()) {
                return false;
            }
            if (!writerActive_ || exiting || writerHasEnded()) {
                successorWaiting_ = false;
                handedOn_ = false;
                flushWaiting_ = false;
                becomeWriter();
                return true;
            }
            // Only a waiting flush costs the writer a word when it lets go.
            flushWaiting_ = writerIdle_.valid();
            if (flushWaiting_) {
                ::ResetEvent(writerIdle_.get());
            }
        }
        const std::uint64_t spent = clock_.tickMs() - start;
        if (spent >= waitMs) {
            return false;
        }
        // Woken when the writer lets go of the role; looked at again a while
        // on all the same, for a writer whose thread has ended inside its call.
        const std::uint64_t left = waitMs - spent;
        if (!writerIdle_.valid() ||
            waiter_.wait(writerIdle_.get(), static_cast<DWORD>(left < kWriterStaleMs ? left : kWriterStaleMs)) ==
                WAIT_FAILED) {
            clock_.sleepMs(1);
        }
    }
}

void WriterRole::takeBatch(std::size_t maxChars, RecordBatch& batch) {
    batch.records.clear();
    CriticalSectionLock lock(lock_);
    queue_.takeBatch(maxChars, batch);
    writerSeenMs_ = clock_.tickMs();
}

void WriterRole::batchWritten(RecordBatch& batch) {
    CriticalSectionLock lock(lock_);
    queue_.batchWritten(batch);
    writerSeenMs_ = clock_.tickMs();
}

void WriterRole::putBack(RecordBatch& batch) {
    CriticalSectionLock lock(lock_);
    queue_.putBack(batch);
}

void WriterRole::countDropped(std::uint32_t records) {
    CriticalSectionLock lock(lock_);
    queue_.countDropped(records);
}

std::uint32_t WriterRole::takeDropped() {
    CriticalSectionLock lock(lock_);
    return queue_.takeDropped();
}

void WriterRole::discard() {
    CriticalSectionLock lock(lock_);
    queue_.discard();
}

bool WriterRole::continueAfterBatch(std::uint64_t ownSequence, std::uint64_t lastWritten) {
    CriticalSectionLock lock(lock_);
    if (successorWaiting_ || queue_.empty()) {
        passOrRelease();
        return false;
    }
    if (lastWritten >= ownSequence) {
        // Our own record is out: the next thread that comes takes over.
        handOffWanted_ = true;
    }
    return true;
}

void WriterRole::leave() {
    CriticalSectionLock lock(lock_);
    passOrRelease();
}

void WriterRole::passOrRelease() {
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
    if (flushWaiting_) {
        ::SetEvent(writerIdle_.get());
    }
}

}  // namespace yarv::targets
