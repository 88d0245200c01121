#pragma once

#include "logging/targets/LogTargetBase.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/NamedMutex.h"
#include "logging/targets/RecordQueue.h"
#include "logging/targets/WaitStopwatch.h"
#include "platform/Clock.h"
#include "platform/CriticalSection.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace yarv {

// The shared log file writer: appends the records of its channel as UTF-16LE
// lines to one file that other processes write at the same time. Every access
// to the file is serialised by a named mutex called after the file; the file
// is copied to a dated backup and emptied when it reaches 10 MiB.
//
// Records are composed on the caller's thread and queued; one thread of the
// process at a time takes the mutex and writes what is queued in one write.
// A busy file delays records rather than losing them.
class LogTargetDefault : public LogTargetBase {
public:
    LogTargetDefault();
    // A target that reads time from `clock` instead of the machine's.
    explicit LogTargetDefault(platform::Clock& clock);
    ~LogTargetDefault() override;

    // Places the log file: `folder` (the temporary folder when empty) joined
    // with `bareName`, which must be a plain file name. Creates the file with
    // its byte-order mark when absent; leaves it open only when the target is.
    bool setLogFile(const std::wstring& folder, const std::wstring& bareName);

    bool openLogFile(platform::UniqueHandle* handle) override;
    bool initialize() override;
    bool uninitialize() override;
    bool writeNarrow(std::int32_t level, const wchar_t* context1, const wchar_t* context2,
                     const wchar_t* context3, const wchar_t* context4, const char* context5,
                     const char* context6, const char* format, va_list* args, std::uint64_t timeMs) override;
    bool writeWide(std::int32_t level, const wchar_t* context1, const wchar_t* context2,
                   const wchar_t* context3, const wchar_t* context4, const wchar_t* context5,
                   const wchar_t* context6, const wchar_t* format, va_list* args, std::uint64_t timeMs) override;

    // Backs the file up and empties it once it has reached the size limit.
    // Caller holds the mutex. True when the file is below the limit, or was
    // rotated and reopened.
    bool checkSizeAndRotate();

    // Record composition: appends the record line, without its line end, to `line`.
    // Runs on the caller's thread, outside the mutex.
    void formatRecord(std::uint64_t timeMs, std::int32_t level, const wchar_t* context1, const wchar_t* context2,
                      const wchar_t* context3, const wchar_t* context4, const wchar_t* context5,
                      const wchar_t* context6, const wchar_t* message, std::wstring& line);
    // Writes the 21-character timestamp (MM/DD/YY HH:MM:SS:mmm) into a buffer
    // of kTimestampBufferChars. The record's second becomes the latest record
    // time when the record is written.
    void formatTimestamp(std::uint64_t timeMs, wchar_t* buffer);
    // Appends `text` and the line end at the end of the file in one write.
    // Caller holds the mutex.
    void appendLine(const wchar_t* text);

    // File operations behind placement, opening and rotation.
    bool locateInTempFolder(const std::wstring& bareName);
    bool isUtf16File() const;
    bool moveAside();
    bool truncateLogFile();
    bool makeBackupName(std::wstring& path) const;
    bool localDateTimeText(std::wstring& text) const;
    bool copyFileContents(const std::wstring& source, const std::wstring& destination) const;
    // Copies `source` from `offset` on into the new file `destination`, in
    // large blocks; a backup that starts inside the log starts with the mark.
    bool copyFileRange(const std::wstring& source, const std::wstring& destination, std::int64_t offset) const;

    // State, for the logger and for tests.
    bool usesMutex() const { return useMutex_.load(std::memory_order_relaxed); }
    std::int64_t lastSizeCheckTime() const { return lastSizeCheckTime_; }
    std::int64_t lastRecordTime() const { return lastRecordTime_; }
    HANDLE fileHandle() const { return fileHandle_.get(); }
    HANDLE mutexHandle() const { return mutex_ ? mutex_->handle() : nullptr; }
    // The wait the next record will allow itself: kRecordWaitMs, or 0 within
    // kWaitBackoffMs of a wait that timed out.
    DWORD recordWaitTimeoutMs() const;
    // Characters of records waiting for the file.
    std::size_t queuedChars() const { return queue_.queuedChars(); }

private:
    // What one host call may still spend waiting for the mutex.
    struct WaitBudget {
        DWORD boundMs;
        bool honoursBackoff;  // false only for the last attempt at the end
        targets::WaitStopwatch since;  // from the call's first wait on
    };

    // The level filter, composing the record and queueing it; the caller
    // writes the queue when it becomes the writer.
    template <typename Compose>
    bool submit(std::int32_t level, Compose&& compose);
    void composeRecord(std::uint64_t timeMs, std::int32_t level, const wchar_t* context1, const wchar_t* context2,
                       const wchar_t* context3, const wchar_t* context4, const wchar_t* context5,
                       const wchar_t* context6, const wchar_t* message, QueuedRecord& record);
    void composeNarrowRecord(std::uint64_t timeMs, std::int32_t level, const wchar_t* context1,
                             const wchar_t* context2, const wchar_t* context3, const wchar_t* context4,
                             const char* context5, const char* context6, const char* message, QueuedRecord& record);
    // Everything before the message: timestamp, level, contexts, thread.
    void appendRecordStart(std::uint64_t timeMs, std::int32_t shownLevel, const wchar_t* context1,
                           const wchar_t* context2, const wchar_t* context3, const wchar_t* context4,
                           const wchar_t* context5, const wchar_t* context6, std::wstring& line);
    // The writer's loop: one mutex hold per batch until the queue is empty,
    // the role is handed on, or the file is busy.
    void drainQueue(std::uint64_t ownSequence, WaitBudget& budget);
    // Writes what is queued once more, at the end of the target's life.
    void flushQueued();
    MutexOwnership lockForBatch(WaitBudget& budget);
    void startWaitBackoff();
    // Under the mutex: a handle that is missing or was lost is opened again.
    bool ensureFileHandle();
    void runScheduledSizeCheck();
    bool rotationOnHold() const;
    // Checks the size through the open handle, as cheaply as it gets.
    bool checkOpenFileSize();
    // Backs the file up and empties it; caller holds the mutex.
    bool rotate();
    // Copies the file from `fromOffset` (0 when it is no longer inside it)
    // to `backup`; `backedUpTo` tells where the copy ends.
    bool makeBackup(const std::wstring& backup, std::int64_t fromOffset, std::int64_t& backedUpTo);
    // Writes the dropped-records line and the batch at the end of the file.
    void writeBatch(std::uint32_t dropped);
    void writeAtEnd(const wchar_t* text, std::size_t chars);
    void writeMarkIfEmpty(HANDLE file);

    platform::Clock& clock_;
    std::unique_ptr<NamedMutex> mutex_;
    // Cleared for good when there is no usable mutex or a wait fails outright.
    std::atomic<bool> useMutex_;
    // Touched only by the process's writer, under the mutex.
    std::int64_t lastSizeCheckTime_ = 0;
    std::int64_t lastRecordTime_ = 0;
    std::uint64_t bytesSinceSizeCheck_ = 0;
    // Record second of the last failed rotation, while one is on hold.
    bool rotationFailed_ = false;
    std::int64_t rotationFailedAt_ = 0;
    std::int64_t rotationHoldSeconds_ = targets::kRotationRetrySeconds;
    // Bytes already in a complete backup whose truncation failed: the next
    // backup starts there, so that no content is backed up twice.
    std::int64_t backedUpBytes_ = 0;
    // Tick count until which records do not wait for the mutex; 0 for none.
    std::atomic<std::uint64_t> waitBackoffUntil_{0};

    RecordQueue queue_;
    // The writer's own: reused from batch to batch.
    std::vector<QueuedRecord> batch_;
    std::wstring writeBuffer_;

    // The date-time text of the latest second, shared by composing threads.
    platform::CriticalSection timeLock_;
    std::int64_t cachedSecond_ = -1;
    wchar_t cachedDateTime_[targets::kDateTimeChars + 1] = {};
};

}  // namespace yarv
