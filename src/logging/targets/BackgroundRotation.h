#pragma once

#include "logging/targets/LogMutex.h"
#include "logging/targets/LogRotator.h"
#include "logging/targets/PoolTimer.h"
#include "logging/targets/SharedLogFile.h"
#include "logging/targets/SizeCheckSchedule.h"
#include "platform/Clock.h"

#include <atomic>
#include <cstdint>

namespace yarv::targets {

// Keeps the log below its limit for a target: checks the size when the
// schedule says so, and has a full file's copy made on the system's thread
// pool, off the host's call, one rotation of ours at a time.
class BackgroundRotation {
public:
    using Callback = void (*)(void* context);

    // `afterRotation` runs on the pool once a rotation is over, for what
    // host calls left queued meanwhile.
    BackgroundRotation(const platform::Clock& clock, SharedLogFile& file, LogMutex& mutex, Callback afterRotation,
                       void* context);

    // At initialize: the schedule starts at second `now`, rotations may run.
    void restart(std::int64_t now);
    // At the end: waits for a rotation under way, abandons one not yet run.
    void stop();

    // Caller holds the mutex. The size check now, or when it is due.
    void checkNow();
    // At start-up, with the mutex in `held`: a full file is rotated before
    // the target's first record, the copy made after `held` is let go. A
    // host that exits soon after it came up (its DLL's end runs once process
    // exit has ended the pool's threads) would otherwise never rotate.
    void checkAtStart(MutexOwnership& held);
    void checkWhenDue();
    // After a batch: its last record's second and the bytes it wrote.
    void wrote(std::int64_t lastSecond, std::uint64_t bytes) { schedule_.wrote(lastSecond, bytes); }

    // While our rotation catches up and takes its last step under the mutex:
    // a host call then leaves its records queued rather than wait.
    bool inLastStep() const { return lastStep_.load(std::memory_order_relaxed); }

private:
    void apply(RotationOutcome outcome);
    static void run(void* self);

    SharedLogFile& file_;
    LogMutex& mutex_;
    Callback afterRotation_;
    void* context_;
    // Touched under the mutex only.
    SizeCheckSchedule schedule_;
    LogRotator rotator_;
    PoolTimer timer_;
    std::atomic<bool> rotating_{false};
    std::atomic<bool> lastStep_{false};
};

}  // namespace yarv::targets
