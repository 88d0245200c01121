#pragma once

#include "StressOptions.h"

namespace stress {

// Each run prints its report and returns 0 when every check holds, 1 otherwise.

// P processes of T threads write numbered records through rotations.
int recordRun(const StressOptions& options);
// Writers killed while owning the mutex and in the middle of a rotation's copy.
int killRun(const StressOptions& options);
// A read-only temporary folder, a read-only log, a log path that is a folder, a full volume.
int faultRun(const StressOptions& options);
// Bad input on both exports from threads of several processes.
int inputRun(const StressOptions& options);
// Load, sign in, unload, many times: nothing may be left behind.
int cycleRun(const StressOptions& options);
// P processes of T threads at full speed for S seconds: nothing lost or doubled; sizes and drops as aims.
int sustainedRun(const StressOptions& options);
// A reader maps the live log for N seconds while processes write: nothing doubled, the log bounded after.
int mappedRun(const StressOptions& options);
// Hosts that make one call and exit, on logs far past the limit: the first call's time, the hosts a rotation takes.
int startUpRun(const StressOptions& options);

}  // namespace stress
