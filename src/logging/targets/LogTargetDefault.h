#pragma once

#include "logging/targets/RotationScheduler.h"
#include "logging/targets/LogMutex.h"
#include "logging/targets/LogTargetBase.h"
#include "logging/targets/RecordFormatter.h"
#include "logging/targets/RecordQueue.h"
#include "logging/targets/RecordWriter.h"
#include "logging/targets/SharedLogFile.h"
#include "logging/targets/WriterRole.h"
#include "platform/Clock.h"

#include <cstdint>
#include <string>

namespace yarv {

// The shared log file writer: appends the records of its channel as UTF-16LE
// lines to one file that other processes write at the same time, under the
// named mutex called after the file, and keeps the file below its size limit.
//
// It brings its parts up and down and composes each record on the caller's
// thread; RecordWriter takes the records to the file (one thread of the
// process at a time, one write a batch, what a busy file holds back retried
// by the thread pool), and RotationScheduler keeps the file below its limit.
class LogTargetDefault : public LogTargetBase {
public:
    LogTargetDefault();
    // A target that reads time from `clock` instead of the machine's, and
    // waits for the file's mutex through `mutexWaiter` (tests aim with it).
    explicit LogTargetDefault(platform::Clock& clock,
                              const targets::ObjectWaiter& mutexWaiter = targets::systemMutexWaiter());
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
    // Waits until no rotation of this target's is under way (for tests and benchmarks).
    bool awaitRotationsIdle(unsigned long timeoutMs) const { return rotation_.awaitIdle(timeoutMs); }

    bool writeWide(std::int32_t level, const wchar_t* context1, const wchar_t* context2,
                   const wchar_t* context3, const wchar_t* context4, const wchar_t* context5,
                   const wchar_t* context6, const wchar_t* format, va_list* args, std::uint64_t timeMs) override;

private:
    // The level filter, then composing the record and handing it to the writer.
    template <typename Compose>
    bool submit(std::int32_t level, Compose&& compose);
    template <typename Char>
    void compose(const targets::RecordFields& fields, const Char* message, targets::QueuedRecord& record);
    // On the thread pool once a rotation is over: its notice, if any, and what it left queued.
    static void afterRotation(void* self);

    platform::Clock& clock_;
    targets::RecordFormatter formatter_;
    targets::LogMutex mutex_;
    targets::SharedLogFile file_;
    targets::RotationScheduler rotation_;
    targets::WriterRole role_;
    targets::RecordWriter writer_;
};

}  // namespace yarv
