#pragma once

// The runs of rotation_figures: each makes its case and its control (the
// same run with the neighbour's action left out) in turns, --runs times
// each, and prints one table of both. Each ends with 0 once it has run
// (the figures are for reading, not a verdict), 1 when it could not.
#include "StressOptions.h"

namespace bench {

// A host whose copy of the log is stopped partway, for longer than the
// claim's patience, while other hosts write; then it goes on.
int stalledCopierRun(const stress::StressOptions& options);
// A log of 300 MiB, left by writers of the older rule, in front of long-lived writers.
int oversizedLogRun(const stress::StressOptions& options);
// A reader holds the backup the log still begins with open, sharing reading only, for 10 s.
int heldBackupRun(const stress::StressOptions& options);
// Small volumes: one with 14 MiB free of which 26 MiB more are freed later;
// one of 48 MiB that writers at full speed fill, freed 1.5 s after.
int smallDiskRun(const stress::StressOptions& options);

}  // namespace bench
