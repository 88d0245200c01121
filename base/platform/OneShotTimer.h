#pragma once

#include <memory>

namespace platform {

// A timer that runs its callback once, some time after it is scheduled, on
// a thread other than the caller's: the system's thread pool (PoolTimer), or
// a test's own.
class OneShotTimer {
public:
    using Callback = void (*)(void* context);

    virtual ~OneShotTimer() = default;
    // Runs the callback once, `delayMs` from now, unless a run is already
    // due: a due run is not put off by later calls. False when no run will
    // come of it (stopped, or no timer to be had).
    virtual bool schedule(unsigned long delayMs) = 0;
    // Schedules are taken from now on (a new timer starts stopped).
    virtual void start() = 0;
    // Cancels a due run and waits for one under way; later schedules are
    // ignored until start().
    virtual void stop() = 0;
};

// Makes the timers of a part.
class TimerMaker {
public:
    virtual ~TimerMaker() = default;
    virtual std::unique_ptr<OneShotTimer> make(OneShotTimer::Callback callback, void* context) = 0;
};

// The system's thread pool.
TimerMaker& poolTimers();

}  // namespace platform
