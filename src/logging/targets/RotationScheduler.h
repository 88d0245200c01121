#pragma once

#include "logging/targets/LogMutex.h"
#include "logging/targets/LogRotator.h"
#include "logging/targets/SharedLogFile.h"
#include "logging/targets/RotationState.h"
#include "platform/OneShotTimer.h"
#include "platform/Platform.h"
#include "platform/UniqueHandle.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace yarv::targets {

// The one place that decides a target's rotations: when a check is due
// (asked of RotationState), whether to rotate as usual or without waiting
// for another process's claim, and on which thread. The copy is made on the system's thread pool, off the
// host's call, and on the caller's thread only where the pool cannot take
// it (no pool timer to be had) or at start-up, one slice at a time, never
// once stopped (the last flush at the end begins none); either
// way through finish(), the one path for "the copy, then the last step".
// LogRotator makes the rotation; what its outcome means for the next check,
// and the WARN of a held-up episode, are RotationState's.
class RotationScheduler {
public:
    using Callback = void (*)(void* context);

    // `afterRotation` runs on the pool once a rotation is over, for what
    // host calls left queued meanwhile and for the notice, if any.
    RotationScheduler(const platform::Platform& platform, SharedLogFile& file, LogMutex& mutex, Callback afterRotation,
                      void* context);

    // At initialize: the schedule starts at second `now`, rotations may run.
    void restart(std::int64_t now);
    // At the end: stops a copy under way between two blocks, abandons one
    // not yet run; lets go of the held backups, past the second of the last
    // one named (see LogRotator).
    void stop();

    // Caller holds the mutex: the size check when it is due; none after stop().
    void checkWhenDue();
    // At start-up, with the mutex in `held`: a full file is rotated before
    // the target's first record, its copy made on this thread after `held`
    // is let go, at most kStartUpSliceBytes of it. A host that exits soon
    // after it came up (its DLL's end runs once process exit has ended the
    // pool's threads) would otherwise never rotate: each such host copies a
    // slice more, and the one that copies the last empties the log.
    void checkAtStart(MutexOwnership& held);
    // After a batch: its last record's second and the bytes it wrote.
    void wrote(std::int64_t lastSecond, std::uint64_t bytes) { state_.wrote(lastSecond, bytes); }
    // Caller holds the mutex, before a batch of `bytes`: false when a
    // rotation has been held up for less than kRoomForTheCopyMs, the log is
    // past the limit and the volume would then keep no room for the log's
    // copy. The batch waits (and what the queue cannot keep is said as lost
    // to a full disk): else every process's queue refills what room is made
    // before a copy can use it, and the log, never rotated, takes the
    // volume. Past that time, records take what room there is, as before.
    bool leavesRoomFor(std::int64_t bytes);

    // While our rotation takes its last step under the mutex: a host call
    // then leaves its records queued rather than wait.
    bool inLastStep() const { return lastStep_.load(std::memory_order_relaxed); }
    // The WARN message of a rotation that was held up and is now made, once.
    bool takeNotice(std::wstring& message) { return state_.takeNotice(message); }
    // Waits until no rotation of ours is under way (for tests and benchmarks).
    bool awaitIdle(unsigned long timeoutMs) const;
    // Whether one is under way now, without a wait (for the simulation's checks).
    bool rotating() const { return rotating_.load(std::memory_order_relaxed); }

private:
    enum class Mode { Copy, WithoutClaim };

    void checkNow(std::int64_t size);
    // The rotator's begin() with the size read under the caller's hold, or
    // beginWithoutClaim(); nothing thrown leaves it.
    RotationOutcome begin(std::int64_t size, bool withoutClaim);
    // The rotation after its start: the copy (a slice of it at most), then
    // the last step. Nothing thrown leaves it.
    RotationOutcome finish(std::int64_t sliceBytes);
    // The pool lets go of the held backups once the first one's time is over.
    void armGuardRelease();
    // The backups held against writers of the older rule: the rotator's,
    // and a log moved aside.
    bool holdsOneNamedIn(const SYSTEMTIME& now);
    void releaseExpiredHolds();
    // After the file was opened under the mutex: a log it moved aside is let go in time.
    void noteMovedAside();
    // Hands what came of a rotation to state_.
    void apply(RotationOutcome outcome, Mode mode);
    static void run(void* self);
    static void releaseGuards(void* self);
    void setRotating(bool rotating);

    const platform::Clock& clock_;
    SharedLogFile& file_;
    LogMutex& mutex_;
    Callback afterRotation_;
    void* context_;
    RotationState state_;

    LogRotator rotator_;
    std::unique_ptr<platform::OneShotTimer> timer_;
    // Lets go of the backups held for writers of the older rule once their
    // time is over, should no check of this process come first.
    std::unique_ptr<platform::OneShotTimer> guardTimer_;
    Mode mode_ = Mode::Copy;
    std::atomic<bool> rotating_{false};
    std::atomic<bool> lastStep_{false};
    std::atomic<bool> cancel_{false};
    // Set while no rotation of ours is under way.
    platform::UniqueHandle idle_;
};

}  // namespace yarv::targets
