#include "logging/targets/RecordWriter.h"

#include "logging/targets/LogTargetConstants.h"

#include <windows.h>

#include <limits>

namespace yarv::targets {
namespace {

// The sequence of a writer that has no record of its own in the queue.
constexpr std::uint64_t kNoOwnRecord = std::numeric_limits<std::uint64_t>::max();

}  // namespace

RecordWriter::RecordWriter(const platform::Platform& platform, RecordFormatter& formatter,
                           const std::wstring& channel, LogMutex& mutex, SharedLogFile& file,
                           RotationScheduler& rotation, WriterRole& role)
    : clock_(*platform.clock),
      threads_(*platform.threads),
      mutex_(mutex),
      file_(file),
      rotation_(rotation),
      role_(role),
      notices_(platform, formatter, channel),
      retryTimer_(platform.timers->make(&RecordWriter::retryDelayed, this)) {}

void RecordWriter::start() { retryTimer_->start(); }

bool RecordWriter::admit(QueuedRecord& record) {
    std::uint64_t recoveredAfterMs = 0;
    if (!mutex_.ready(recoveredAfterMs)) {
        role_.countDropped(1);
        return false;
    }
    if (recoveredAfterMs != 0) {
        notices_.appendLine(record.line, kMutexRecoveredFormat, static_cast<unsigned long>(recoveredAfterMs / 1000),
                            role_.takeDropped());
    }
    return true;
}

void RecordWriter::write(QueuedRecord&& record) {
    std::uint64_t sequence = 0;
    const WriterRole::Turn turn = role_.push(std::move(record), sequence);
    if (turn == WriterRole::Turn::Return) {
        return;
    }
    WaitBudget budget(kRecordWaitMs);
    // Waiting for the writer to hand on counts as waiting for the file: the
    // budget starts with it.
    if (turn == WriterRole::Turn::AwaitHandOff && !role_.awaitHandOff(budget.remainingMs(clock_))) {
        return;  // the writer is still at work and writes this record too
    }
    writeQueued(sequence, budget, Caller::Host);
}

void RecordWriter::countDropped() { role_.countDropped(1); }

void RecordWriter::composeNotice(QueuedRecord& record, const wchar_t* message) {
    notices_.appendLine(record.line, message);
    record.second = static_cast<std::int64_t>(clock_.nowMs() / 1000);
}

void RecordWriter::writeQueued(std::uint64_t ownSequence, WaitBudget& budget, Caller caller) {
    try {
        for (;;) {
            std::uint64_t lastWritten = 0;
            {
                if (caller == Caller::Host && rotation_.inLastStep()) {
                    role_.leave();  // our rotation's last step holds the file: no wait, the pool writes them
                    return;
                }
                MutexOwnership lock;
                const LogMutex::Wait wait = mutex_.tryAcquire(budget, lock);
                if (wait != LogMutex::Wait::Acquired) {
                    if (wait == LogMutex::Wait::Unusable) {
                        role_.discard();  // no mutex, no writing: counted, not piled up
                    }
                    role_.leave();
                    retryTimer_->schedule(kDelayedRecordsRetryMs);
                    return;
                }
                role_.takeBatch(kBatchChars, batch_);
                if (!batch_.records.empty()) {
                    lastWritten = batch_.records.back().sequence;
                }
                if (!writeBatch(caller)) {
                    // The file cannot be written now: the batch waits, its count with it.
                    role_.putBack(batch_);
                    role_.leave();
                    retryTimer_->schedule(kDelayedRecordsRetryMs);
                    return;
                }
                role_.batchWritten(batch_);
            }
            // The mutex is released before the role passes, so the next writer finds it free.
            if (!role_.continueAfterBatch(ownSequence, lastWritten)) {
                return;
            }
        }
    } catch (...) {
        // Out of memory while joining a batch: it goes back, counted where it cannot.
        role_.putBack(batch_);
        role_.leave();
    }
}

bool RecordWriter::writeBatch(Caller caller) {
    if (!file_.open(true)) {
        return false;
    }
    rotation_.checkWhenDue();
    notices_.collect(mutex_, file_, rotation_);
    const std::wstring* text = &writeBuffer_;
    if (batch_.dropped == 0 && notices_.pending().empty() && batch_.records.size() == 1) {
        text = &batch_.records.front().line;
    } else {
        writeBuffer_.clear();
        if (batch_.dropped != 0) {
            notices_.appendDropped(writeBuffer_, batch_.dropped);
        }
        writeBuffer_.append(notices_.pending());
        for (const QueuedRecord& record : batch_.records) {
            writeBuffer_.append(record.line);
        }
    }
    // The last flush writes what it can: nothing comes after it to write
    // what it held back, nor a rotation it could leave room for.
    if (caller != Caller::LastFlush &&
        !rotation_.leavesRoomFor(static_cast<std::int64_t>(text->size() * sizeof(wchar_t)))) {
        notices_.diskWasFull();
        return false;
    }
    const SharedLogFile::Append appended = file_.append(text->data(), text->size());
    if (appended == SharedLogFile::Append::Written) {
        notices_.batchWritten(batch_.dropped != 0);
        if (!batch_.records.empty()) {
            rotation_.wrote(batch_.records.back().second, text->size() * sizeof(wchar_t));
        }
    } else if (appended == SharedLogFile::Append::DiskFull) {
        notices_.diskWasFull();
    }
    if (writeBuffer_.capacity() > kBatchChars * 2) {
        std::wstring().swap(writeBuffer_);  // one huge record does not keep its buffer
    }
    return appended == SharedLogFile::Append::Written;
}

void RecordWriter::writeDelayed() {
    // On a pool thread: the mutex taken here is released here.
    if (role_.claimIdle()) {
        WaitBudget budget(kRecordWaitMs, WaitBudget::Backoff::Ignore);
        writeQueued(kNoOwnRecord, budget, Caller::Pool);
    }
}

void RecordWriter::retryDelayed(void* self) { static_cast<RecordWriter*>(self)->writeDelayed(); }

std::uint32_t RecordWriter::flush() {
    retryTimer_->stop();
    // Nothing comes after this attempt: it may wait as long as initialize
    // does, for a writer at work and for a peer to let go of the file. Each
    // batch may wait that long, so that busy peers cost no records, and one
    // that hangs no more than one wait. At process exit the other threads
    // are gone, whichever held the writer role.
    const bool exiting = threads_.processIsExiting();
    if (!role_.claimForFlush(exiting, kInitializeWaitMs)) {
        return 0;
    }
    WaitBudget budget(kInitializeWaitMs, WaitBudget::Backoff::Ignore, WaitBudget::Bound::EachWait);
    writeQueued(kNoOwnRecord, budget, Caller::LastFlush);
    return role_.discard();
}

}  // namespace yarv::targets
