#pragma once

#include "logging/targets/LogTargetBase.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/NamedMutex.h"
#include "platform/Clock.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace yarv {

// The shared log file writer: appends the records of its channel as UTF-16LE
// lines to one file that other processes write at the same time. Every access
// to the file is serialised by a named mutex called after the file; the file
// is copied to a dated backup and emptied when it reaches 10 MiB.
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
    void formatRecord(std::uint64_t timeMs, std::int32_t level, const wchar_t* context1, const wchar_t* context2,
                      const wchar_t* context3, const wchar_t* context4, const wchar_t* context5,
                      const wchar_t* context6, const wchar_t* message, std::wstring& line);
    // Writes the 21-character timestamp (MM/DD/YY HH:MM:SS:mmm) into a buffer
    // of kTimestampBufferChars and records its second as the latest record time.
    void formatTimestamp(std::uint64_t timeMs, wchar_t* buffer);
    // Appends `text` and the line end at the end of the file in one write.
    void appendLine(const wchar_t* text);

    // File operations behind placement, opening and rotation.
    bool locateInTempFolder(const std::wstring& bareName);
    bool isUtf16File() const;
    bool moveAside();
    bool truncateLogFile();
    bool makeBackupName(std::wstring& path) const;
    bool localDateTimeText(std::wstring& text) const;
    bool copyFileContents(const std::wstring& source, const std::wstring& destination) const;

    // State, for the logger and for tests.
    bool usesMutex() const { return useMutex_.load(std::memory_order_relaxed); }
    std::int64_t lastSizeCheckTime() const { return lastSizeCheckTime_; }
    std::int64_t lastRecordTime() const { return lastRecordTime_; }
    HANDLE fileHandle() const { return fileHandle_.get(); }
    HANDLE mutexHandle() const { return mutex_ ? mutex_->handle() : nullptr; }
    // The wait the next record will allow itself: kRecordWaitMs, or 0 within
    // kWaitBackoffMs of a wait that timed out.
    DWORD recordWaitTimeoutMs() const;

private:
    // Takes the mutex for one record, or returns no ownership when the record is to be dropped.
    MutexOwnership lockForRecord();
    void startWaitBackoff();
    void runScheduledSizeCheck();
    // The level filter, the mutex and the size check around composing one record.
    template <typename Compose>
    bool writeLocked(std::int32_t level, Compose&& compose);
    // Composes and appends one record; the caller holds the mutex.
    void writeRecord(std::uint64_t timeMs, std::int32_t level, const wchar_t* context1, const wchar_t* context2,
                     const wchar_t* context3, const wchar_t* context4, const wchar_t* context5,
                     const wchar_t* context6, const wchar_t* message);
    void writeAtEnd(const wchar_t* text, std::size_t chars);
    void refreshCachedDateTime(std::int64_t seconds);

    platform::Clock& clock_;
    std::unique_ptr<NamedMutex> mutex_;
    // Cleared for good when there is no usable mutex or a wait fails outright.
    std::atomic<bool> useMutex_;
    std::int64_t lastSizeCheckTime_ = 0;
    std::int64_t lastRecordTime_ = 0;
    // Tick count until which records do not wait for the mutex; 0 for none.
    std::atomic<std::uint64_t> waitBackoffUntil_{0};

    // Used only while the mutex is held, so that a record allocates nothing
    // once the buffer has grown and the date-time text is made once a second.
    std::wstring lineBuffer_;
    std::int64_t cachedSecond_ = -1;
    wchar_t cachedDateTime_[targets::kTimestampBufferChars] = {};
    std::size_t cachedDateTimeChars_ = 0;
};

}  // namespace yarv
