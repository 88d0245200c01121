#pragma once

#include "platform/CriticalSection.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace yarv {

// One composed record on its way to the file: its line with the line end,
// the second it was stamped with, and its place in the process's order.
struct QueuedRecord {
    std::wstring line;
    std::int64_t second = 0;
    std::uint64_t sequence = 0;
};

// The records of one process waiting for the shared log file, and the one
// thread at a time that writes them.
//
// A thread queues its record. The first to find no writer at work becomes the
// writer and drains the queue batch by batch; the others leave their record
// to it and return at once. A writer that has written its own record hands on
// to the next thread that queues one, which waits for the batch in hand to be
// written and goes on from there: no call writes others' records for longer
// than one batch, and once the last writer has left nothing is queued unless
// the file was busy.
class RecordQueue {
public:
    // What a thread does after queueing its record.
    enum class Turn {
        Return,          // a writer at work takes the record
        Write,           // the caller is the writer now
        AwaitHandOff,    // the caller takes over from the writer: awaitHandOff first
    };

    explicit RecordQueue(std::size_t boundChars);
    RecordQueue(const RecordQueue&) = delete;
    RecordQueue& operator=(const RecordQueue&) = delete;

    // Queues the record and tells its place in the order. Past the bound the
    // oldest records are dropped and counted; the newest is always kept.
    Turn push(QueuedRecord&& record, std::uint64_t& sequence);

    // Waits at most `timeoutMs` for the writer to hand on. True when the
    // caller is now the writer; false when the writer goes on instead.
    bool awaitHandOff(DWORD timeoutMs);

    // For a thread that is not in a call: becomes the writer when there is
    // none and something is queued.
    bool claimIdle();

    // The writer takes the oldest records, up to `maxChars` (at least one),
    // and the count of records dropped since the last batch.
    void takeBatch(std::size_t maxChars, std::vector<QueuedRecord>& batch, std::uint32_t& dropped);
    // The writer could not write the batch: it goes back to the front.
    void putBack(std::vector<QueuedRecord>& batch, std::uint32_t dropped);
    // Forgets everything queued (the target can no longer write).
    void discard();

    // After a batch whose last record was `lastWritten`: true when the writer
    // goes on; false when it has handed on or the queue is empty, and the
    // caller is no longer the writer.
    bool continueAfterBatch(std::uint64_t ownSequence, std::uint64_t lastWritten);
    // The writer stops with records still queued (the file is busy).
    void leave();

    std::size_t queuedChars() const { return queuedChars_; }

private:
    // All of these run with lock_ held.
    void dropBeyondBound();
    void passOrRelease();

    const std::size_t boundChars_;
    platform::CriticalSection lock_;
    std::deque<QueuedRecord> records_;
    std::size_t queuedChars_ = 0;
    std::uint32_t dropped_ = 0;
    std::uint64_t lastSequence_ = 0;

    bool writerActive_ = false;
    bool handOffWanted_ = false;
    bool successorWaiting_ = false;
    bool handedOn_ = false;
    // Auto-reset; set when the writer hands on to the waiting successor.
    platform::UniqueHandle handOff_;
};

}  // namespace yarv
