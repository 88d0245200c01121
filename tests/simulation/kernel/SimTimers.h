#pragma once

#include "kernel/World.h"
#include "platform/OneShotTimer.h"

#include <memory>

namespace sim {

// The pool's one-shot timers of one process: a run that comes due starts a
// simulated thread of that process, which the scheduler interleaves with
// the rest. Stopping cancels a due run and waits for one under way, unless
// that one's thread has ended (process exit) or is the caller.
class SimTimers final : public platform::TimerMaker {
public:
    SimTimers(World& world, int process) : world_(world), process_(process) {}
    std::unique_ptr<platform::OneShotTimer> make(platform::OneShotTimer::Callback callback, void* context) override;

private:
    World& world_;
    int process_;
};

}  // namespace sim
