#pragma once

#include "logging/targets/BackgroundRotation.h"
#include "logging/targets/LogMutex.h"
#include "logging/targets/LogTargetBase.h"
#include "logging/targets/PoolTimer.h"
#include "logging/targets/RecordFormatter.h"
#include "logging/targets/RecordQueue.h"
#include "logging/targets/SharedLogFile.h"
#include "platform/Clock.h"

#include <cstdint>
#include <string>

namespace yarv {

// The shared log file writer: appends the records of its channel as UTF-16LE
// lines to one file that other processes write at the same time, under the
// named mutex called after the file, and keeps the file below its size limit.
//
// Records are composed on the caller's thread and queued; one thread of the
// process at a time takes the mutex and writes what is queued in one write.
// A busy file delays records rather than losing them: what a timed-out wait
// leaves queued is tried again by the thread pool a second later, should no
// host call come first. A full file's copy is made on the thread pool too.
class LogTargetDefault : public LogTargetBase {
public:
    LogTargetDefault();
    // A target that reads time from `clock` instead of the machine's.
    explicit LogTargetDefault(platform::Clock& clock);
    ~LogTargetDefault() override;

    // Places the log file: `folder` (the temporary folder when empty) joined
    // with `bareName`, which must be a plain file name. Creates the file when
    // absent; leaves it open only when the target is.
    bool setLogFile(const std::wstring& folder, const std::wstring& bareName);

    // With a null `handle`, opens the target's own handle.
    bool openLogFile(platform::UniqueHandle* handle) override;
    bool initialize() override;
    bool uninitialize() override;
    bool writeNarrow(std::int32_t level, const wchar_t* context1, const wchar_t* context2,
                     const wchar_t* context3, const wchar_t* context4, const char* context5,
                     const char* context6, const char* format, va_list* args, std::uint64_t timeMs) override;
    bool writeWide(std::int32_t level, const wchar_t* context1, const wchar_t* context2,
                   const wchar_t* context3, const wchar_t* context4, const wchar_t* context5,
                   const wchar_t* context6, const wchar_t* format, va_list* args, std::uint64_t timeMs) override;

private:
    // The level filter, composing the record and queueing it; the caller
    // writes the queue when it becomes the writer.
    template <typename Compose>
    bool submit(std::int32_t level, Compose&& compose);
    targets::RecordFields fieldsOf(std::uint64_t timeMs, std::int32_t level) const;
    // A WARN record of the target's own, appended to `line`.
    void appendNotice(std::wstring& line, const wchar_t* format, unsigned long first, unsigned long second);
    void appendNotice(std::wstring& line, const wchar_t* message);
    // The writer's loop: one mutex hold per batch until the queue is empty,
    // the role is handed on, or the file is busy.
    void writeQueued(std::uint64_t ownSequence, targets::WaitBudget& budget);
    // Under the mutex: the size check when due, then batch_ at the end of the file.
    bool writeBatch();
    // The last attempt at the target's end.
    void flushQueued();
    // On the thread pool: what a busy file or our rotation left queued.
    static void retryDelayed(void* self);
    // On the thread pool once a rotation is over: its notice, if any, and what it left queued.
    static void afterRotation(void* self);

    platform::Clock& clock_;
    targets::RecordFormatter formatter_;
    targets::LogMutex mutex_;
    targets::SharedLogFile file_;
    targets::BackgroundRotation rotation_;
    RecordQueue queue_;
    targets::PoolTimer retryTimer_;
    // The writer's own: reused from batch to batch.
    RecordBatch batch_;
    std::wstring writeBuffer_;
};

}  // namespace yarv
