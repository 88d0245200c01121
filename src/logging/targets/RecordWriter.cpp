#include "logging/targets/RecordWriter.h"

#include "logging/LogLevel.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/RecordText.h"
#include "platform/ProcessExit.h"

#include <windows.h>

#include <cstdio>
#include <limits>

namespace yarv::targets {
namespace {

// Characters of a notice's message, with room to spare.
constexpr std::size_t kNoticeChars = 160;
// The sequence of a writer that has no record of its own in the queue.
constexpr std::uint64_t kNoOwnRecord = std::numeric_limits<std::uint64_t>::max();

}  // namespace

RecordWriter::RecordWriter(const platform::Clock& clock, RecordFormatter& formatter, const std::wstring& channel,
                           LogMutex& mutex, SharedLogFile& file, RotationScheduler& rotation, WriterRole& role)
    : clock_(clock),
      formatter_(formatter),
      channel_(channel),
      mutex_(mutex),
      file_(file),
      rotation_(rotation),
      role_(role),
      retryTimer_(&RecordWriter::retryDelayed, this) {}

void RecordWriter::start() { retryTimer_.start(); }

bool RecordWriter::admit(QueuedRecord& record) {
    std::uint64_t recoveredAfterMs = 0;
    if (!mutex_.ready(recoveredAfterMs)) {
        role_.countDropped(1);
        return false;
    }
    if (recoveredAfterMs != 0) {
        appendCountNoticeLine(record.line, kMutexRecoveredFormat, static_cast<unsigned long>(recoveredAfterMs / 1000),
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
    appendNoticeLine(record.line, message);
    record.second = static_cast<std::int64_t>(clock_.nowMs() / 1000);
}

void RecordWriter::appendCountNoticeLine(std::wstring& line, const wchar_t* format, unsigned long first,
                                         unsigned long second) {
    wchar_t message[kNoticeChars];
    _snwprintf_s(message, kNoticeChars, _TRUNCATE, format, first, second);
    appendNoticeLine(line, message);
}

void RecordWriter::appendNoticeLine(std::wstring& line, const wchar_t* message) {
    wchar_t digits[11];
    const std::wstring processId(digits, formatUnsignedDecimal(::GetCurrentProcessId(), digits));
    RecordFields fields = stampedFields(0, LevelWarn, clock_);
    fields.context1 = processId.c_str();
    fields.context2 = channel_.c_str();
    formatter_.appendLine(fields, message, line);
}

void RecordWriter::collectNotices() {
    if (mutex_.takeAbandoned()) {
        appendNoticeLine(pendingNotices_, kMutexAbandonedMessage);
    }
    // Whichever thread finished a rotation that was held up, its WARN goes
    // with the next batch, if the pool's run after it has not written it.
    std::wstring rotationNotice;
    if (rotation_.takeNotice(rotationNotice)) {
        appendNoticeLine(pendingNotices_, rotationNotice.c_str());
    }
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
                    retryTimer_.schedule(kDelayedRecordsRetryMs);
                    return;
                }
                role_.takeBatch(kBatchChars, batch_);
                if (!batch_.records.empty()) {
                    lastWritten = batch_.records.back().sequence;
                }
                if (!writeBatch()) {
                    // The file cannot be written now: the batch waits, its count with it.
                    role_.putBack(batch_);
                    role_.leave();
                    retryTimer_.schedule(kDelayedRecordsRetryMs);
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

bool RecordWriter::writeBatch() {
    if (!file_.open(true)) {
        return false;
    }
    rotation_.checkWhenDue();
    collectNotices();
    const std::wstring* text = &writeBuffer_;
    if (batch_.dropped == 0 && pendingNotices_.empty() && batch_.records.size() == 1) {
        text = &batch_.records.front().line;
    } else {
        writeBuffer_.clear();
        if (batch_.dropped != 0) {
            appendCountNoticeLine(writeBuffer_, diskWasFull_ ? kDiskFullRecordsFormat : kDroppedRecordsFormat,
                                  batch_.dropped, 0);
        }
        writeBuffer_.append(pendingNotices_);
        for (const QueuedRecord& record : batch_.records) {
            writeBuffer_.append(record.line);
        }
    }
    const SharedLogFile::Append appended = file_.append(text->data(), text->size());
    if (appended == SharedLogFile::Append::Written) {
        if (batch_.dropped != 0) {
            diskWasFull_ = false;
        }
        pendingNotices_.clear();
        if (!batch_.records.empty()) {
            rotation_.wrote(batch_.records.back().second, text->size() * sizeof(wchar_t));
        }
    } else if (appended == SharedLogFile::Append::DiskFull) {
        diskWasFull_ = true;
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

void RecordWriter::flush() {
    retryTimer_.stop();
    // Nothing comes after this attempt: it may wait as long as initialize
    // does, for a writer at work and for a peer to let go of the file. Each
    // batch may wait that long, so that busy peers cost no records, and one
    // that hangs no more than one wait. At process exit the other threads
    // are gone, whichever held the writer role.
    const bool exiting = platform::processIsExiting();
    if (!role_.claimForFlush(exiting, kInitializeWaitMs)) {
        return;
    }
    WaitBudget budget(kInitializeWaitMs, WaitBudget::Backoff::Ignore, WaitBudget::Bound::EachWait);
    writeQueued(kNoOwnRecord, budget, Caller::LastFlush);
    role_.discard();
}

}  // namespace yarv::targets
