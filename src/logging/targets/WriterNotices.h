#pragma once

#include "logging/targets/LogMutex.h"
#include "logging/targets/RecordFormatter.h"
#include "logging/targets/RotationScheduler.h"
#include "logging/targets/SharedLogFile.h"
#include "platform/Clock.h"
#include "platform/Platform.h"

#include <cstdint>
#include <string>

namespace yarv::targets {

// The WARN records the writer writes of its own: what it dropped and why,
// the mutex that came back or was found abandoned, a read-only log kept
// aside, and the WARN of a rotation that was held up. Each is composed as the line of a record
// stamped now, with the process id and the target's channel; those that
// wait for the next batch are kept until one is written.
class WriterNotices {
public:
    WriterNotices(const platform::Platform& platform, RecordFormatter& formatter, const std::wstring& channel)
        : clock_(*platform.clock), threads_(*platform.threads), formatter_(formatter), channel_(channel) {}

    // Appends the line of a notice with `message` to `line`.
    void appendLine(std::wstring& line, const wchar_t* message);
    // The same with a message made of `format` and its two numbers.
    void appendLine(std::wstring& line, const wchar_t* format, unsigned long first, unsigned long second);
    // How many records were dropped, and why: a full disk when a write found
    // one since they were last said, a busy file otherwise.
    void appendDropped(std::wstring& line, std::uint32_t dropped);

    // What the mutex, the file and our rotation have to say, kept for the next batch.
    void collect(LogMutex& mutex, SharedLogFile& file, RotationScheduler& rotation);
    const std::wstring& pending() const { return pending_; }

    // After a batch: written (its dropped count said with it, if any), or
    // not because the disk was full.
    void batchWritten(bool saidDropped);
    void diskWasFull() { diskWasFull_ = true; }

private:
    const platform::Clock& clock_;
    platform::Threads& threads_;
    RecordFormatter& formatter_;
    const std::wstring& channel_;
    std::wstring pending_;
    bool diskWasFull_ = false;
};

}  // namespace yarv::targets
