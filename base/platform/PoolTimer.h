#pragma once

#include "platform/CriticalSection.h"
#include "platform/OneShotTimer.h"

#include <windows.h>

namespace platform {

// A one-shot timer of the system's thread pool, for work that must not wait
// for a caller's next call and needs no thread of its own. While a run is
// due or under way it keeps the module that holds it loaded; between runs
// there is no timer object at all, so the module can be unloaded.
class PoolTimer final : public OneShotTimer {
public:

    PoolTimer(Callback callback, void* context);
    ~PoolTimer() override;
    PoolTimer(const PoolTimer&) = delete;
    PoolTimer& operator=(const PoolTimer&) = delete;

    // Runs the callback once, `delayMs` from now, unless a run is already
    // due: a due run is not put off by later calls. False when no run will
    // come of it (stopped, or the pool has no timer for us).
    bool schedule(unsigned long delayMs) override;
    // Schedules are taken from now on (a new timer starts stopped).
    void start() override;
    // Cancels a due run and waits for one under way; later schedules are
    // ignored until start(). At process exit, when the pool's threads are
    // gone, it only forgets the timer.
    void stop() override;

private:
    static void CALLBACK run(PTP_CALLBACK_INSTANCE instance, void* self, PTP_TIMER timer);

    Callback callback_;
    void* context_;
    CriticalSection lock_;
    TP_CALLBACK_ENVIRON environment_;
    PTP_TIMER timer_ = nullptr;
    bool due_ = false;
    bool stopping_;
};

}  // namespace platform
