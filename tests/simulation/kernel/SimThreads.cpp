/*
 * Gives the parts of one simulated process locks, thread marks and unnamed events that work on the
 * world's fibers. Calls that other threads can influence first let the scheduler run them, and a
 * call that has to wait blocks in the world on a condition the scheduler evaluates. Each lock
 * refers back to the SimThreads that made it, because after exitProcess() a lock whose owner has
 * ended is passed by or ends the process.
 */
#include "kernel/SimThreads.h"

namespace sim {

namespace {

// Plain fields are enough here: control changes hands only at a step or a block, so finding the
// lock free and taking it cannot be split.
class SimThreadLock final : public platform::ThreadLock {
public:
    SimThreadLock(World& world, SimThreads& threads) : world_(world), threads_(threads) {}

    void enter() noexcept override { take(false); }
    void leave() noexcept override {
        // An enter outside the schedule counts nothing, so its leave can find depth 0, which must
        // not wrap.
        if (depth_ != 0 && --depth_ == 0) {
            owner_ = kNobody;
        }
    }
    bool enterUnlessOrphaned() noexcept override { return take(true); }

private:
    static constexpr int kNobody = -1;

    // Only at process exit: a critical section's owner ends without the
    // process no other way, and a lock of the process's alone is not abandoned.
    bool orphaned() const { return owner_ != kNobody && threads_.exiting() && !world_.threadAlive(owner_); }

    bool take(bool unlessOrphaned) {
        const int self = world_.currentThread();
        if (self < 0) {
            return true;  // outside the schedule nothing else runs
        }
        // Comes before the first look at the owner, so that another thread can get the lock first.
        world_.step();
        for (;;) {
            if (owner_ == kNobody || owner_ == self) {
                owner_ = self;
                ++depth_;
                return true;
            }
            if (orphaned()) {
                if (unlessOrphaned) {
                    return false;
                }
                // Does not come back: the kill switches away from this thread for good.
                threads_.endByExitRule();
            }
            // Wakes for a free lock or an orphaned one; the next round tells which.
            world_.blockUntil([this]() { return owner_ == kNobody || orphaned(); }, UINT64_MAX);
        }
    }

    World& world_;
    SimThreads& threads_;
    int owner_ = kNobody;
    unsigned depth_ = 0;
};

// A thread's mark is its number in the world (plus one: 0 is no thread).
class SimThreadWatch final : public platform::ThreadWatch {
public:
    explicit SimThreadWatch(World& world) : world_(world) {}

    Mark current() noexcept override { return Mark{static_cast<DWORD>(world_.currentThread() + 1), nullptr}; }
    bool isCurrent(const Mark& mark) noexcept override {
        return mark.id == static_cast<DWORD>(world_.currentThread() + 1);
    }
    bool hasEnded(const Mark& mark) noexcept override {
        world_.step();
        // Thread 0 has mark 1, so one is taken off again; the empty mark counts as ended and never
        // reaches the world.
        return mark.id == 0 || !world_.threadAlive(static_cast<int>(mark.id) - 1);
    }

private:
    World& world_;
};

}  // namespace

std::unique_ptr<platform::ThreadLock> SimThreads::makeLock() {
    return std::make_unique<SimThreadLock>(world_, *this);
}

std::unique_ptr<platform::ThreadWatch> SimThreads::makeWatch() { return std::make_unique<SimThreadWatch>(world_); }

HANDLE SimThreads::createEvent(bool manualReset) {
    world_.step();
    const std::uintptr_t handle = nextHandle_++;
    events_[handle].manualReset = manualReset;
    return reinterpret_cast<HANDLE>(handle);
}

SimThreads::Event* SimThreads::eventOf(HANDLE handle) const {
    const auto found = events_.find(reinterpret_cast<std::uintptr_t>(handle));
    return found == events_.end() ? nullptr : &found->second;
}

BOOL SimThreads::setEvent(HANDLE event) { return setState(event, true); }

BOOL SimThreads::resetEvent(HANDLE event) { return setState(event, false); }

BOOL SimThreads::setState(HANDLE event, bool set) {
    world_.step();
    Event* found = eventOf(event);
    if (found == nullptr) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    found->set = set;
    return TRUE;
}

BOOL SimThreads::closeHandle(HANDLE handle) {
    return events_.erase(reinterpret_cast<std::uintptr_t>(handle)) != 0 ? TRUE : FALSE;
}

DWORD SimThreads::wait(HANDLE event, unsigned long timeoutMs) const {
    world_.step();
    if (eventOf(event) == nullptr) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(event);
    // Looks the event up by key each time, so an event closed during the wait leaves no dangling
    // pointer and merely counts as not set.
    auto isSet = [this, key]() {
        const auto found = events_.find(key);
        return found != events_.end() && found->second.set;
    };
    const std::uint64_t until = timeoutMs == INFINITE ? UINT64_MAX : world_.tickMs() + timeoutMs;
    if (!isSet() && !world_.blockUntil(isSet, until)) {
        return WAIT_TIMEOUT;
    }
    Event* found = eventOf(event);
    if (found == nullptr) {
        return WAIT_FAILED;
    }
    // No step lies between the scheduler's check and this reset, so one set lets one waiter
    // through; the others find the event reset.
    if (!found->manualReset) {
        found->set = false;
    }
    return WAIT_OBJECT_0;
}

void SimThreads::endByExitRule() {
    // The note and the flag come first because the kill does not return to a caller of this
    // process.
    world_.note("enters a lock a thread ended by the exit owns: Windows ends the process");
    endedByExitRule_ = true;
    world_.kill(process_);
}

void SimThreads::exitProcess() {
    // Needs a simulated thread of this process as caller, since the world takes the process to
    // clear from the running thread.
    world_.endOtherThreads();
    exiting_ = true;
}

}  // namespace sim
