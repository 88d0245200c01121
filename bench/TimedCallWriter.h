#pragma once

// The writers of the rotation's figures, each a process of rotation_figures
// that writes numbered records through the log target as a host does, and
// times every call as the host sees it.
//
//   rotation_figures writer --tag T --threads N --result FILE --ready EVENT --go EVENT --stop EVENT
//                           [--letters N] [--pace N] [--log NAME] [--open-at start|go] [--pause EVENT]
//   rotation_figures one-call [--log NAME]
//
// writer: each thread writes records tagged "<T>t<i>" from `go` until
// `stop`, pausing a millisecond after every `pace` records (0: never). The
// target is opened at start (before `ready`) or, as a host's first call
// does, at `go`, timed as part of each thread's first call. The result file
// holds one line per thread: "<tag> <written> <longest ms> <longest ms
// after its first call> <calls over the host bound>". With `pause`, the
// threads stop writing once it is set and the process waits for `stop`;
// then each thread writes one record more (a host that lives on and writes
// again, once there is room, says what it dropped meanwhile).
// one-call: opens the target, writes one record and ends, as a host that
// comes up and goes at once.
#include "StressOptions.h"

#include <map>
#include <string>

namespace bench {

int timedCallWriterMain(const stress::StressOptions& options);
int oneCallMain(const stress::StressOptions& options);

// What one writer thread reported.
struct WriterCalls {
    unsigned written = 0;
    double longestMs = 0;
    double longestLaterMs = 0;  // its first call left out
    unsigned overBound = 0;     // calls longer than the host bound
};

// Reads a result file; false when it holds no whole line.
bool readWriterCalls(const std::wstring& path, std::map<std::wstring, WriterCalls>& calls);

}  // namespace bench
