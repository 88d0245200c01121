#pragma once

#include "logging/targets/LogMutex.h"
#include "logging/targets/RecordQueue.h"
#include "platform/ApiHandle.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/Threads.h"

#include <windows.h>

#include <cstdint>
#include <memory>

namespace yarv::targets {

// The one thread of the process at a time that writes the queue to the
// file, and the queue it writes, under one lock.
//
// A thread queues its record. The first to find no writer at work becomes the
// writer and drains the queue batch by batch; the others leave their record
// to it and return at once. A writer that has written its own record hands on
// to the next thread that queues one, which waits for the batch in hand to be
// written and goes on from there: no call writes others' records for longer
// than one batch. A writer whose thread has ended (killed inside its call)
// keeps the role only until the next caller sees it: the records of a batch
// it had taken are counted as dropped, never written twice.
class WriterRole {
public:
    // What a thread does after queueing its record.
    enum class Turn {
        Return,        // a writer at work takes the record
        Write,         // the caller is the writer now
        AwaitHandOff,  // the caller takes over from the writer: awaitHandOff first
    };

    // The lock, the threads and the events are the platform's; the hand-off
    // is waited for through `waiter`.
    WriterRole(std::size_t boundChars, const platform::Platform& platform,
               const ObjectWaiter& waiter = plainSystemWaiter());
    WriterRole(const WriterRole&) = delete;
    WriterRole& operator=(const WriterRole&) = delete;

    // Queues the record and tells its place in the order.
    Turn push(QueuedRecord&& record, std::uint64_t& sequence);
    // Waits at most `timeoutMs` for the writer to hand on. True when the
    // caller is now the writer; false when the writer goes on instead.
    bool awaitHandOff(DWORD timeoutMs);
    // For a thread outside a host call (the retry timer): becomes the writer
    // when there is none and something is queued.
    bool claimIdle();
    // For the last flush: becomes the writer when something is queued. At
    // process exit no other thread runs, so the role is taken whoever held
    // it, and lock_ is not waited for should an ended thread own it;
    // otherwise a writer at work is waited for, up to `waitMs`, until it
    // lets go of the role.
    bool claimForFlush(bool exiting, unsigned long waitMs);

    // The writer's side of the queue (see RecordQueue).
    void takeBatch(std::size_t maxChars, RecordBatch& batch);
    void batchWritten(RecordBatch& batch);
    void putBack(RecordBatch& batch);
    // Anyone's: records that never reached the queue, counted with the next batch.
    void countDropped(std::uint32_t records);
    // Takes the count of dropped records (for a line that tells it otherwise).
    std::uint32_t takeDropped();
    // Drops everything queued, counted (the target cannot write now); the
    // count of dropped records not said yet.
    std::uint32_t discard();

    // After a batch whose last record was `lastWritten`: true when the writer
    // goes on; false when it has handed on or the queue is empty, and the
    // caller is no longer the writer.
    bool continueAfterBatch(std::uint64_t ownSequence, std::uint64_t lastWritten);
    // The writer stops with records still queued (the file is busy).
    void leave();

private:
    class RoleLock;

    bool claimAtExit();
    // All of these run with lock_ held.
    void passOrRelease();
    void becomeWriter();
    void noteWriter();
    bool writerHasEnded();

    const platform::Clock& clock_;
    platform::Threads& threads_;
    const ObjectWaiter& waiter_;
    const std::unique_ptr<platform::ThreadLock> lock_;
    RecordQueue queue_;

    // Set once, at process exit, when an ended thread owns lock_.
    bool lockOrphaned_ = false;
    const std::unique_ptr<platform::ThreadWatch> watch_;

    bool writerActive_ = false;
    // The writer's thread: told ended by its own handle (its identifier may
    // name another thread by then), by the identifier only when there is none.
    platform::ThreadWatch::Mark writer_;
    std::uint64_t writerSeenMs_ = 0;
    bool handOffWanted_ = false;
    bool successorWaiting_ = false;
    bool handedOn_ = false;
    // Auto-reset; set when the writer hands on to the waiting successor.
    platform::ApiHandle handOff_;
    // Manual-reset; set when the writer lets go of the role while the last
    // flush waits for it (flushWaiting_), so that the writers' own hand-offs
    // cost no call of the system's.
    platform::ApiHandle writerIdle_;
    bool flushWaiting_ = false;
};

}  // namespace yarv::targets
