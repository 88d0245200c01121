#pragma once

#include "platform/Clock.h"
#include "platform/FileApi.h"
#include "platform/KernelObjects.h"
#include "platform/OneShotTimer.h"
#include "platform/Threads.h"

namespace platform {

// The seams a part of the log's writer reaches the system through: the
// clock, the files, the named objects, the timers and the process's own
// threads. Copied by value; what it names outlives the parts.
struct Platform {
    // The system's files, objects, pool and threads, with `clock`: what every part
    // runs on outside a simulation. Not explicit, so that a part can still
    // be handed a clock alone.
    Platform(const Clock& clock)  // NOLINT(google-explicit-constructor)
        : clock(&clock),
          files(&systemFileApi()),
          objects(&systemKernelObjects()),
          timers(&poolTimers()),
          threads(&systemThreads()) {}
    Platform(const Clock& clock, FileApi& files, KernelObjects& objects, TimerMaker& timers)
        : Platform(clock, files, objects, timers, systemThreads()) {}
    Platform(const Clock& clock, FileApi& files, KernelObjects& objects, TimerMaker& timers, Threads& threads)
        : clock(&clock), files(&files), objects(&objects), timers(&timers), threads(&threads) {}

    const Clock* clock;
    FileApi* files;
    KernelObjects* objects;
    TimerMaker* timers;
    Threads* threads;
};

}  // namespace platform
