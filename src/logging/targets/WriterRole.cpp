#include "logging/targets/WriterRole.h"

#include "logging/targets/LogTargetConstants.h"

#include <utility>

namespace yarv::targets {

// lock_, unless the last flush found it owned by a thread ended at process
// exit: from then on the exiting thread, the only one left, goes without.
class WriterRole::RoleLock {
public:
    explicit RoleLock(WriterRole& role) noexcept : role_(role), held_(!role.lockOrphaned_) {
        if (held_) {
            role_.lock_->enter();
        }
    }
    // At process exit: held unless an ended thread owns it (held() tells).
    struct UnlessOrphaned {};
    RoleLock(WriterRole& role, UnlessOrphaned) noexcept : role_(role), held_(role.lock_->enterUnlessOrphaned()) {}
    ~RoleLock() {
        if (held_) {
            role_.lock_->leave();
        }
    }
    bool held() const { return held_; }
    RoleLock(const RoleLock&) = delete;
    RoleLock& operator=(const RoleLock&) = delete;

private:
    WriterRole& role_;
    const bool held_;
};

WriterRole::WriterRole(std::size_t boundChars, const platform::Platform& platform, const ObjectWaiter& waiter)
    : clock_(*platform.clock),
      threads_(*platform.threads),
      waiter_(waiter),
      lock_(threads_.makeLock()),
      queue_(boundChars),
      watch_(threads_.makeWatch()),
      handOff_(threads_, threads_.createEvent(false)),
      writerIdle_(threads_, threads_.createEvent(true)) {}

void WriterRole::becomeWriter() {
    queue_.dropInFlight();
    writerActive_ = true;
    noteWriter();
}

void WriterRole::noteWriter() {
    writer_ = watch_->current();
    writerSeenMs_ = clock_.tickMs();
}

bool WriterRole::writerHasEnded() {
    // A writer at work shows progress with every batch; only one that has
    // been quiet a while is looked at, once every so often.
    const std::uint64_t now = clock_.tickMs();
    if (watch_->isCurrent(writer_) || now - writerSeenMs_ < kWriterStaleMs) {
        return false;
    }
    writerSeenMs_ = now;
    return watch_->hasEnded(writer_);
}

WriterRole::Turn WriterRole::push(QueuedRecord&& record, std::uint64_t& sequence) {
    RoleLock lock(*this);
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
    RoleLock lock(*this);
    if (handedOn_) {
        handedOn_ = false;
        // Handed on just after the wait gave up: the event is still set.
        threads_.resetEvent(handOff_.get());
        noteWriter();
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
    RoleLock lock(*this);
    if ((writerActive_ && !writerHasEnded()) || queue_.idle()) {
        return false;
    }
    becomeWriter();
    return true;
}

bool WriterRole::claimForFlush(bool exiting, unsigned long waitMs) {
    if (exiting) {
        return claimAtExit();
    }
    const std::uint64_t start = clock_.tickMs();
    for (;;) {
        {
            RoleLock lock(*this);
            if (queue_.idle()) {
                return false;
            }
            if (!writerActive_ || writerHasEnded()) {
                successorWaiting_ = false;
                handedOn_ = false;
                flushWaiting_ = false;
                becomeWriter();
                return true;
            }
            // Only a waiting flush costs the writer a word when it lets go.
            flushWaiting_ = writerIdle_.valid();
            if (flushWaiting_) {
                threads_.resetEvent(writerIdle_.get());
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

bool WriterRole::claimAtExit() {
    // Nothing else runs now: whoever held the role, or was inside lock_, has
    // ended. A thread ended inside lock_ may have left a change half made;
    // the queue's chain holds every record whose call returned all the same.
    RoleLock lock(*this, RoleLock::UnlessOrphaned{});
    if (!lock.held()) {
        lockOrphaned_ = true;
        queue_.repairAfterOrphanedLock();
    }
    if (queue_.idle()) {
        return false;
    }
    successorWaiting_ = false;
    handedOn_ = false;
    flushWaiting_ = false;
    becomeWriter();
    return true;
}

void WriterRole::takeBatch(std::size_t maxChars, RecordBatch& batch) {
    batch.records.clear();
    RoleLock lock(*this);
    queue_.takeBatch(maxChars, batch);
    writerSeenMs_ = clock_.tickMs();
}

void WriterRole::batchWritten(RecordBatch& batch) {
    RoleLock lock(*this);
    queue_.batchWritten(batch);
    writerSeenMs_ = clock_.tickMs();
}

void WriterRole::putBack(RecordBatch& batch) {
    RoleLock lock(*this);
    queue_.putBack(batch);
}

void WriterRole::countDropped(std::uint32_t records) {
    RoleLock lock(*this);
    queue_.countDropped(records);
}

std::uint32_t WriterRole::takeDropped() {
    RoleLock lock(*this);
    return queue_.takeDropped();
}

std::uint32_t WriterRole::discard() {
    RoleLock lock(*this);
    queue_.discard();
    return queue_.dropped();
}

bool WriterRole::continueAfterBatch(std::uint64_t ownSequence, std::uint64_t lastWritten) {
    RoleLock lock(*this);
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
    RoleLock lock(*this);
    passOrRelease();
}

void WriterRole::passOrRelease() {
    handOffWanted_ = false;
    if (successorWaiting_) {
        // The role goes to the waiting thread; writerActive_ stays set.
        successorWaiting_ = false;
        handedOn_ = true;
        threads_.setEvent(handOff_.get());
        return;
    }
    writerActive_ = false;
    writer_ = platform::ThreadWatch::Mark{};
    if (flushWaiting_) {
        threads_.setEvent(writerIdle_.get());
    }
}

}  // namespace yarv::targets
