#pragma once

#include "logging/targets/RotationScheduler.h"
#include "logging/targets/LogMutex.h"
#include "logging/targets/RecordFormatter.h"
#include "logging/targets/RecordQueue.h"
#include "logging/targets/SharedLogFile.h"
#include "logging/targets/WriterNotices.h"
#include "logging/targets/WriterRole.h"
#include "platform/Clock.h"
#include "platform/OneShotTimer.h"
#include "platform/Platform.h"

#include <cstdint>
#include <memory>
#include <string>

namespace yarv::targets {

// Takes composed records to the file: whichever thread's turn it is takes
// the mutex once per batch and appends the batch in one write, with the
// size check when due; says what was dropped and when the mutex came back;
// leaves what a busy file holds back to the thread pool a second later; and
// makes the last attempt at the target's end.
//
// Every wait for the file comes out of one WaitBudget per call: a host's
// record waits at most kRecordWaitMs, its wait for the writer in front of
// it to hand on included.
class RecordWriter {
public:
    // `channel` names the target in its own notices. The retry timer and
    // the process's exit are the platform's.
    RecordWriter(const platform::Platform& platform, RecordFormatter& formatter, const std::wstring& channel,
                 LogMutex& mutex, SharedLogFile& file, RotationScheduler& rotation, WriterRole& role);
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    // At initialize: the retry timer may run from now on.
    void start();
    // Before a record is composed: false when none can be written (no usable
    // mutex); it counts as dropped. When the mutex can be used again after
    // it could not, `record` begins with the notice that says so.
    bool admit(QueuedRecord& record);
    // Queues the composed record and, when it is this thread's turn, writes the queue.
    void write(QueuedRecord&& record);
    // A record that could not be composed (out of memory).
    void countDropped();
    // Makes `record` a WARN record of the target's own, stamped now.
    void composeNotice(QueuedRecord& record, const wchar_t* message);
    // On the thread pool: what a busy file or a rotation left queued.
    void writeDelayed();
    // At the target's end: stops the retries and makes the last attempt.
    // What it could not write is dropped: the count of records dropped and
    // not said, 0 when everything reached the file.
    std::uint32_t flush();

private:
    // Who writes: only a host's call gives way to our rotation's last step.
    enum class Caller { Host, Pool, LastFlush };

    // The writer's loop: one mutex hold per batch until the queue is empty,
    // the role is handed on, or the file is busy.
    void writeQueued(std::uint64_t ownSequence, WaitBudget& budget, Caller caller);
    // Under the mutex: the size check when due, then batch_ at the end of the
    // file, behind the notices that are due, unless it would take the room a
    // held-up rotation needs (but at the last flush).
    bool writeBatch(Caller caller);
    static void retryDelayed(void* self);

    const platform::Clock& clock_;
    platform::Threads& threads_;
    LogMutex& mutex_;
    SharedLogFile& file_;
    RotationScheduler& rotation_;
    WriterRole& role_;
    WriterNotices notices_;
    const std::unique_ptr<platform::OneShotTimer> retryTimer_;
    // The writer's own: reused from batch to batch.
    RecordBatch batch_;
    std::wstring writeBuffer_;
};

}  // namespace yarv::targets
