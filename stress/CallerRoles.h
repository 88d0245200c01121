#pragma once

#include "StressOptions.h"

namespace stress {

// The child processes that load the real DLL and call its exports, as hosts do.

// --calls N: plain sign-ins and sign-outs, and as many without a status;
// ends with 0 when every result is as described.
int callPlainRole(const StressOptions& options);

// --threads N --calls N --seed N --process N: bad input on both exports;
// prints the counts of its calls and ends with 0 when every result is as described.
int callInputsRole(const StressOptions& options);

// Makes one sign-in without a broker and prints "first-call-ms <ms>": how
// long the process's first call took, as its host sees it.
int firstCallRole(const StressOptions& options);

}  // namespace stress
