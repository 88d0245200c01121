#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace sim {

// One simulated world: its processes and their threads, one simulated time,
// and the seeded scheduler that chooses, at every step, which thread runs
// next. Threads are fibers of the one real thread that runs the world, so
// that exactly one runs at a time and a seed replays exactly. A thread runs
// until its next call through a seam (each such call is a step), or until
// it blocks (a wait, a sleep), or ends.
//
// Time passes by a small random amount each step, and jumps when every
// thread is blocked or stalled: to the next wake-up.
class World {
public:
    using Body = std::function<void()>;

    explicit World(std::uint64_t seed);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // --- set-up and the scheduler's loop (from the real thread) ---
    int addProcess(const std::string& name);
    int addThread(int process, Body body);
    // Runs until every thread has ended or `maxSteps` steps were taken;
    // false when the step bound was reached first. `afterStep` runs on the
    // real thread after every step (the invariants).
    bool run(std::uint64_t maxSteps, const std::function<void()>& afterStep);
    std::uint64_t steps() const { return steps_; }

    // --- time ---
    std::uint64_t tickMs() const { return nowUs_ / 1000; }
    std::uint64_t nowUs() const { return nowUs_; }
    // The wall clock (ms since 1970), which may be set back or forward.
    std::uint64_t wallMs() const { return static_cast<std::uint64_t>(wallOffsetMs_ + static_cast<std::int64_t>(tickMs())); }
    void setWallMs(std::uint64_t wallMs) { wallOffsetMs_ = static_cast<std::int64_t>(wallMs) - static_cast<std::int64_t>(tickMs()); }

    // --- from a simulated thread ---
    // A step: hands control back to the scheduler.
    void step();
    // Blocks the calling thread until `wake` returns true (checked by the
    // scheduler) or until tick `untilMs`; true when woken by `wake`.
    bool blockUntil(const std::function<bool()>& wake, std::uint64_t untilMs);
    void sleepMs(std::uint64_t ms);
    int currentProcess() const;
    int currentThread() const;
    // Starts a thread in the caller's process (a pool callback).
    int spawn(Body body) { return addThread(currentProcess(), std::move(body)); }

    // --- faults the scheduler or a scenario applies ---
    // The process runs no step before tick `untilMs`.
    void stall(int process, std::uint64_t untilMs);
    // Ends every thread of the process at once, as TerminateProcess does.
    void kill(int process);
    bool killed(int process) const;
    // When the last process was killed (0: none was).
    std::uint64_t lastKillMs() const { return lastKillMs_; }
    // Ends every thread of the process but the caller, as ExitProcess does
    // before the DLL's end runs.
    void endOtherThreads();
    bool alive(int process) const;
    bool stalledNow(int process) const;
    // All the time the process has been stalled so far, in ms (a stall under way counted to its end).
    std::uint64_t stalledMs(int process) const;
    bool threadAlive(int thread) const;
    int processOf(int thread) const;
    const std::string& processName(int process) const;
    // Called once a process has ended (killed, or its last thread done).
    void onProcessEnd(std::function<void(int process)> handler) { onProcessEnd_ = std::move(handler); }

    std::mt19937_64& random() { return random_; }
    std::uint64_t below(std::uint64_t bound) { return bound == 0 ? 0 : random_() % bound; }
    bool chance(unsigned percent) { return below(100) < percent; }

    // What the schedule did, for a failing seed's report: the last lines.
    void note(const std::string& line);
    std::string trace() const;
    void traceAll(bool all) { traceAll_ = all; }

private:
    struct Thread;
    struct Process;
    static void CALLBACK fiberMain(void* self);
    Thread* pick();
    bool advanceToNextWake();
    // Threads that ended leave the scheduler's lists.
    void forgetEnded();
    void endProcessIfDone(Process& process);
    void finishThread(Thread& thread);

    std::mt19937_64 random_;
    std::uint64_t nowUs_ = 1000000;
    std::int64_t wallOffsetMs_ = 0;
    std::uint64_t steps_ = 0;
    std::uint64_t lastKillMs_ = 0;
    void* schedulerFiber_ = nullptr;
    bool convertedThread_ = false;
    std::vector<std::unique_ptr<Process>> processes_;
    std::vector<std::unique_ptr<Thread>> threads_;
    std::vector<Thread*> live_;   // runnable or blocked, of a living process
    std::vector<Thread*> ready_;  // the scheduler's choice at this step
    unsigned sinceForget_ = 0;
    Thread* current_ = nullptr;
    std::function<void(int)> onProcessEnd_;
    std::vector<std::string> trace_;
    std::size_t traceNext_ = 0;
    bool traceAll_ = false;
};

}  // namespace sim
