#pragma once

#include "kernel/World.h"
#include "logging/targets/ObjectWaiter.h"
#include "platform/Threads.h"

#include <cstdint>
#include <map>

namespace sim {

// One process's own threads as its parts see them, through the seam: its
// threads are the world's simulated threads of that process, so that a lock
// shuts out another simulated thread (a critical section would let every
// fiber of the one real thread in), a writer's thread is told ended when
// the world ended it, and an unnamed event wakes a simulated waiter. Taking
// a lock, setting or resetting an event, a wait and a look at whether a
// thread has ended are steps; a lock owned by a thread that ended at process
// exit ends the process when entered, as on Windows.
class SimThreads final : public platform::Threads, public yarv::targets::ObjectWaiter {
public:
    SimThreads(World& world, int process) : world_(world), process_(process) {}

    std::unique_ptr<platform::ThreadLock> makeLock() override;
    std::unique_ptr<platform::ThreadWatch> makeWatch() override;
    HANDLE createEvent(bool manualReset) override;
    BOOL setEvent(HANDLE event) override;
    BOOL resetEvent(HANDLE event) override;
    BOOL closeHandle(HANDLE handle) override;
    bool processIsExiting() override { return exiting_; }
    bool exiting() const { return exiting_; }
    DWORD currentProcessId() override { return kFirstProcessId + 4 * static_cast<DWORD>(process_); }
    // The world's number of the thread (plus one: 0 is no thread), as the watch marks it.
    DWORD currentThreadId() override { return static_cast<DWORD>(world_.currentThread() + 1); }

    // Waits for one of this process's events, on simulated time.
    DWORD wait(HANDLE event, unsigned long timeoutMs) const override;

    // As ExitProcess before the DLL's end runs: every other thread of the
    // process ends, and the process is exiting from now on.
    void exitProcess();
    // The process entered, at its exit, a lock that a thread ended by the
    // exit owned, and Windows ended it (its own doing, not a kill's).
    bool endedByExitRule() const { return endedByExitRule_; }
    void endByExitRule();

private:
    static constexpr DWORD kFirstProcessId = 4100;
    struct Event {
        bool manualReset = false;
        bool set = false;
    };
    Event* eventOf(HANDLE handle) const;
    // SetEvent and ResetEvent: a step, then the event's state.
    BOOL setState(HANDLE event, bool set);

    World& world_;
    int process_;
    bool exiting_ = false;
    bool endedByExitRule_ = false;
    mutable std::map<std::uintptr_t, Event> events_;
    std::uintptr_t nextHandle_ = 0x52000000;
};

}  // namespace sim
