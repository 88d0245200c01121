/*
 * Runs a timer's callback on a simulated thread, added at each accepted schedule, that blocks
 * until the due time or a cancel. Timer and thread share their State, so the thread can still read
 * it after the timer is destroyed. A new timer refuses schedules until start() is called.
 */
#include "kernel/SimTimers.h"

namespace sim {

namespace {

class SimTimer final : public platform::OneShotTimer {
public:
    SimTimer(World& world, int process, Callback callback, void* context)
        : world_(world), process_(process), callback_(callback), context_(context), state_(std::make_shared<State>()) {}
    ~SimTimer() override { stop(); }

    bool schedule(unsigned long delayMs) override {
        if (state_->stopping || !world_.alive(process_)) {
            return false;
        }
        if (state_->due) {
            // The pending run keeps its time; a second schedule does not move it.
            return true;
        }
        state_->due = true;
        const std::uint64_t at = world_.tickMs() + delayMs;
        // Tells a cancelled run from a later one: schedule makes 1, stop 2, the next schedule 3,
        // so the first thread sees 3 instead of 1 and ends.
        const unsigned generation = ++state_->generation;
        std::shared_ptr<State> state = state_;
        World& world = world_;
        Callback callback = callback_;
        void* context = context_;
        world_.addThread(process_, [&world, state, at, generation, callback, context]() {
            world.blockUntil([state, generation]() { return state->generation != generation; }, at);
            if (state->generation != generation || !state->due) {
                return;  // cancelled
            }
            // Cleared before the callback, so that the callback can schedule the next run.
            state->due = false;
            state->runningThread = world.currentThread();
            callback(context);
            state->runningThread = -1;
        });
        return true;
    }

    void start() override { state_->stopping = false; }

    void stop() override {
        state_->stopping = true;
        if (state_->due) {
            state_->due = false;
            ++state_->generation;
        }
        const int running = state_->runningThread;
        // Waiting for its own thread would never end, nor would waiting for an ended one, which
        // cannot reset runningThread.
        if (running >= 0 && running != world_.currentThread() && world_.threadAlive(running)) {
            std::shared_ptr<State> state = state_;
            world_.blockUntil([state]() { return state->runningThread < 0; }, UINT64_MAX);
        }
    }

private:
    struct State {
        bool due = false;
        bool stopping = true;
        unsigned generation = 0;
        int runningThread = -1;
    };
    World& world_;
    int process_;
    Callback callback_;
    void* context_;
    std::shared_ptr<State> state_;
};

}  // namespace

std::unique_ptr<platform::OneShotTimer> SimTimers::make(platform::OneShotTimer::Callback callback, void* context) {
    return std::make_unique<SimTimer>(world_, process_, callback, context);
}

}  // namespace sim
