// The process's writer: takes the named mutex and writes what is queued.
#include "logging/targets/LogTargetDefault.h"

#include "logging/LogLevel.h"
#include "logging/targets/RecordText.h"

#include <cstdio>
#include <limits>

namespace yarv {
namespace {

// Characters of the dropped-records message, with room to spare.
constexpr std::size_t kDroppedMessageChars = 128;

}  // namespace

DWORD LogTargetDefault::recordWaitTimeoutMs() const {
    const std::uint64_t until = waitBackoffUntil_.load(std::memory_order_relaxed);
    return (until != 0 && clock_.tickMs() < until) ? 0 : targets::kRecordWaitMs;
}

void LogTargetDefault::startWaitBackoff() {
    waitBackoffUntil_.store(clock_.tickMs() + targets::kWaitBackoffMs, std::memory_order_relaxed);
}

MutexOwnership LogTargetDefault::lockForBatch(WaitBudget& budget) {
    NamedMutex* mutex = mutex_.get();
    if (mutex == nullptr || !usesMutex() || mutex->handle() == nullptr) {
        useMutex_ = false;
        return MutexOwnership();
    }
    DWORD result = WAIT_TIMEOUT;
    bool triedAtOnce = false;
    if (!budget.since.started()) {
        // A free mutex is taken without reading the clock; the call's waiting starts only here.
        result = ::WaitForSingleObject(mutex->handle(), 0);
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
            return MutexOwnership(mutex->handle());
        }
        triedAtOnce = true;
        budget.since.start();
    }
    DWORD timeout = budget.since.remainingOf(budget.boundMs);
    if (budget.honoursBackoff && recordWaitTimeoutMs() == 0) {
        timeout = 0;
    }
    if (result == WAIT_TIMEOUT && (timeout != 0 || !triedAtOnce)) {
        result = ::WaitForSingleObject(mutex->handle(), timeout);
    }
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
        return MutexOwnership(mutex->handle());
    }
    if (result == WAIT_TIMEOUT) {
        // The records stay queued. For a second, writers take the mutex only
        // when it is free at once, then waiting resumes: a peer that hangs
        // holding it costs the host one full wait a second.
        if (timeout != 0) {
            startWaitBackoff();
        }
    } else {
        useMutex_ = false;
    }
    return MutexOwnership();
}

void LogTargetDefault::drainQueue(std::uint64_t ownSequence, WaitBudget& budget) {
    try {
        for (;;) {
            std::uint64_t lastWritten = 0;
            {
                const MutexOwnership lock = lockForBatch(budget);
                if (!lock.owned()) {
                    if (!usesMutex()) {
                        // No mutex, no writing: what is queued would only pile up.
                        queue_.discard();
                    }
                    queue_.leave();
                    return;
                }
                std::uint32_t dropped = 0;
                queue_.takeBatch(targets::kBatchChars, batch_, dropped);
                bool ready = ensureFileHandle();
                if (ready) {
                    runScheduledSizeCheck();
                    ready = ensureFileHandle();  // a rotation opens the file again
                }
                if (!ready) {
                    // The file cannot be opened now: the batch waits for the next record.
                    queue_.putBack(batch_, dropped);
                    queue_.leave();
                    return;
                }
                writeBatch(dropped);
                if (!batch_.empty()) {
                    lastRecordTime_ = batch_.back().second;
                    lastWritten = batch_.back().sequence;
                }
                batch_.clear();
            }
            // The mutex is released before the role passes, so the next writer finds it free.
            if (!queue_.continueAfterBatch(ownSequence, lastWritten)) {
                return;
            }
        }
    } catch (...) {
        // Out of memory while joining a batch or putting it back: that batch is
        // lost, the writer leaves and the next record goes on with the rest.
        batch_.clear();
        queue_.leave();
    }
}

void LogTargetDefault::flushQueued() {
    if (!queue_.claimIdle()) {
        return;
    }
    // One last bounded attempt, also within a back-off: nothing comes after it.
    WaitBudget budget{targets::kRecordWaitMs, false, {}};
    drainQueue(std::numeric_limits<std::uint64_t>::max(), budget);
    queue_.discard();
}

bool LogTargetDefault::ensureFileHandle() {
    return fileHandle_.valid() || openLogFile(&fileHandle_);
}

bool LogTargetDefault::rotationOnHold() const {
    return rotationFailed_ && lastRecordTime_ - rotationFailedAt_ < rotationHoldSeconds_;
}

void LogTargetDefault::runScheduledSizeCheck() {
    // lastRecordTime_ is still the previous record's second here. A clock set
    // back starts the intervals afresh instead of suspending them.
    if (lastRecordTime_ < lastSizeCheckTime_) {
        lastSizeCheckTime_ = lastRecordTime_;
    }
    if (rotationFailed_ && lastRecordTime_ < rotationFailedAt_) {
        rotationFailedAt_ = lastRecordTime_;
    }
    if (rotationOnHold()) {
        return;
    }
    if (rotationFailed_ || lastRecordTime_ - lastSizeCheckTime_ >= targets::kSizeCheckIntervalSeconds) {
        // A time far ahead of the last check also lands here and restarts the interval.
        lastSizeCheckTime_ = lastRecordTime_;
        bytesSinceSizeCheck_ = 0;
        checkSizeAndRotate();
    } else if (bytesSinceSizeCheck_ >= targets::kSizeCheckBytes) {
        bytesSinceSizeCheck_ = 0;
        checkOpenFileSize();
    }
}

void LogTargetDefault::writeBatch(std::uint32_t dropped) {
    if (dropped == 0 && batch_.size() == 1) {
        writeAtEnd(batch_.front().line.data(), batch_.front().line.size());
        return;
    }
    writeBuffer_.clear();
    if (dropped != 0) {
        wchar_t message[kDroppedMessageChars];
        _snwprintf_s(message, kDroppedMessageChars, _TRUNCATE, targets::kDroppedRecordsFormat,
                     static_cast<unsigned long>(dropped));
        wchar_t processId[11];
        const std::wstring process(processId, formatUnsignedDecimal(::GetCurrentProcessId(), processId));
        formatRecord(0, LevelWarn, process.c_str(), name_.c_str(), L"", L"", L"", L"", message, writeBuffer_);
        writeBuffer_.append(targets::kLineEnd);
    }
    for (const QueuedRecord& record : batch_) {
        writeBuffer_.append(record.line);
    }
    writeAtEnd(writeBuffer_.data(), writeBuffer_.size());
    if (writeBuffer_.capacity() > targets::kBatchChars * 2) {
        // One huge record does not keep its buffer for later batches.
        std::wstring().swap(writeBuffer_);
    }
}

void LogTargetDefault::appendLine(const wchar_t* text) {
    std::wstring line(text);
    line.append(targets::kLineEnd);
    writeAtEnd(line.data(), line.size());
}

void LogTargetDefault::writeAtEnd(const wchar_t* text, std::size_t chars) {
    // One seek and one write: the lines and their ends go out together, so no
    // line is ever left without its end. A file found empty (created or
    // emptied by a writer that left it without its mark) gets the mark first.
    LARGE_INTEGER end{};
    const bool atEnd = ::SetFilePointerEx(fileHandle_.get(), LARGE_INTEGER{}, &end, FILE_END) != FALSE;
    if (atEnd && end.QuadPart == 0) {
        DWORD written = 0;
        ::WriteFile(fileHandle_.get(), targets::kByteOrderMark, sizeof targets::kByteOrderMark, &written, nullptr);
        end.QuadPart = written;
    }
    DWORD written = 0;
    const DWORD bytes = static_cast<DWORD>(chars * sizeof(wchar_t));
    if (!::WriteFile(fileHandle_.get(), text, bytes, &written, nullptr) && ::GetLastError() == ERROR_INVALID_HANDLE) {
        // The handle was lost: the next batch opens the file again.
        fileHandle_.reset();
        return;
    }
    if (atEnd && written != 0 && written != bytes) {
        // A full disk takes only part of the batch: the part is cut off again,
        // so that no torn record is left for the next batch to run into.
        ::SetFilePointerEx(fileHandle_.get(), end, nullptr, FILE_BEGIN);
        ::SetEndOfFile(fileHandle_.get());
        return;
    }
    bytesSinceSizeCheck_ += written;
}

}  // namespace yarv
