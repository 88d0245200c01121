#pragma once

#include "StressOptions.h"

namespace stress {

// The child processes of the runs that write records straight through the
// file target, as many processes of a host would.

// --go EVENT [--ready EVENT] [--stop EVENT] --tag T --threads N --records N
// [--letters N] [--pace N] [--log NAME]: each thread writes numbered records tagged
// "<T>t<i>" until it has written its count or the stop event is set,
// sleeping a millisecond every `pace` records; prints "<tag> <written>" per thread.
int writeRecordsRole(const StressOptions& options);

// --tag T --records N --held EVENT: writes its records, then takes the log's
// mutex, says so and waits to be killed.
int holdMutexRole(const StressOptions& options);

// --take EVENT --taken EVENT --release EVENT --released EVENT --parent PID [--log NAME]:
// a peer that takes the log's mutex each time `take` is set and says so with
// `taken`, and gives it back each time `release` is set and says so with
// `released` (all auto-reset events of the parent's). Runs until killed or
// the parent has ended.
int holdMutexOnCueRole(const StressOptions& options);

}  // namespace stress
