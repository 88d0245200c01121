/*
 * Runs simulated threads as fibers of one real thread, one at a time and on a simulated clock.
 * run() picks a thread at random among those that can go on, switches to it and gets control back
 * when it steps, blocks, ends or is killed. If none can go on, the clock jumps to the next
 * deadline or end of a stall. Ended threads leave live_ and lose their fiber, but their entry in
 * threads_ stays, because a thread's id is its index there.
 */
#include "kernel/World.h"

#include <algorithm>
#include <sstream>

namespace sim {

namespace {

// Enough for the rotation's calls and what they allocate on the stack.
constexpr SIZE_T kFiberStackBytes = 256 * 1024;
// Each step takes up to this much simulated time.
constexpr std::uint64_t kStepUsBound = 100;
// Once this many lines are kept, new ones overwrite the oldest, unless traceAll_ is set.
constexpr std::size_t kTraceLines = 400;
// How often the threads that a kill ended are forgotten.
constexpr unsigned kForgetEverySteps = 256;

}  // namespace

struct World::Thread {
    int id = 0;
    int process = 0;
    Body body;
    void* fiber = nullptr;
    enum class State { Runnable, Blocked, Done, Killed } state = State::Runnable;
    std::function<bool()> wake;
    // UINT64_MAX means no deadline: the clock is never moved forward to it.
    std::uint64_t untilUs = 0;
    // Whether the wake condition held when the thread was picked, or only its deadline had come;
    // blockUntil() returns it.
    bool woken = false;
    World* world = nullptr;
};

struct World::Process {
    int id = 0;
    std::string name;
    bool alive = true;
    std::uint64_t stalledUntilUs = 0;
    // Total stalled time, with overlapping stalls counted once.
    std::uint64_t stalledUs = 0;
    bool killed = false;
};

World::World(std::uint64_t seed) : random_(seed) {}

World::~World() {
    for (auto& thread : threads_) {
        // Null if forgetEnded() has deleted the fiber already. Deleting a fiber frees its stack
        // without unwinding it, so destructors of objects still on it do not run.
        if (thread->fiber != nullptr) {
            ::DeleteFiber(thread->fiber);
        }
    }
}

int World::addProcess(const std::string& name) {
    auto process = std::make_unique<Process>();
    process->id = static_cast<int>(processes_.size());
    process->name = name;
    processes_.push_back(std::move(process));
    return processes_.back()->id;
}

int World::addThread(int process, Body body) {
    auto thread = std::make_unique<Thread>();
    thread->id = static_cast<int>(threads_.size());
    thread->process = process;
    thread->body = std::move(body);
    thread->world = this;
    // The fiber keeps a pointer to the Thread, which stays valid as threads_ grows because the
    // entries are held by unique_ptr.
    thread->fiber = ::CreateFiber(kFiberStackBytes, &World::fiberMain, thread.get());
    // Such a thread still gets an id, so callers can ask about it, but it never enters live_ and
    // never runs.
    if (thread->fiber == nullptr || !processes_[static_cast<std::size_t>(process)]->alive) {
        thread->state = Thread::State::Killed;
    }
    threads_.push_back(std::move(thread));
    if (threads_.back()->state != Thread::State::Killed) {
        live_.push_back(threads_.back().get());
    }
    return threads_.back()->id;
}

void CALLBACK World::fiberMain(void* self) {
    auto* thread = static_cast<Thread*>(self);
    // Nothing above a fiber's function could catch an exception, so it ends here as a line in the
    // trace.
    try {
        thread->body();
    } catch (const std::exception& e) {
        thread->world->note(std::string("a thread ended by an exception: ") + e.what());
    } catch (...) {
        thread->world->note("a thread ended by an exception");
    }
    thread->world->finishThread(*thread);
}

void World::finishThread(Thread& thread) {
    if (thread.state != Thread::State::Killed) {
        thread.state = Thread::State::Done;
    }
    // Releases what the body captured now, as the entry itself stays as long as the world.
    thread.body = nullptr;
    endProcessIfDone(*processes_[static_cast<std::size_t>(thread.process)]);
    // A fiber function that returns ends the real thread, and the whole simulation with it, so
    // this one only ever switches away.
    for (;;) {
        ::SwitchToFiber(schedulerFiber_);
    }
}

// Runs when a thread ends or a process is killed, so a process that has not been given a thread
// yet stays alive.
void World::endProcessIfDone(Process& process) {
    if (!process.alive) {
        return;
    }
    for (Thread* thread : live_) {
        if (thread->process == process.id &&
            (thread->state == Thread::State::Runnable || thread->state == Thread::State::Blocked)) {
            return;
        }
    }
    // Set before the callback, so the end of a process is reported once even if the callback leads
    // back here.
    process.alive = false;
    if (onProcessEnd_) {
        onProcessEnd_(process.id);
    }
}

World::Thread* World::pick() {
    ready_.clear();
    // Wake conditions are evaluated here on the scheduler's fiber, with no current thread and
    // possibly many times before the wake, so they must only look and not change anything.
    for (Thread* thread : live_) {
        const Process& process = *processes_[static_cast<std::size_t>(thread->process)];
        if (!process.alive || process.stalledUntilUs > nowUs_) {
            continue;
        }
        if (thread->state == Thread::State::Runnable) {
            ready_.push_back(thread);
        } else if (thread->state == Thread::State::Blocked &&
                   (nowUs_ >= thread->untilUs || (thread->wake && thread->wake()))) {
            ready_.push_back(thread);
        }
    }
    if (ready_.empty()) {
        return nullptr;
    }
    Thread* chosen = ready_[static_cast<std::size_t>(below(ready_.size()))];
    if (chosen->state == Thread::State::Blocked) {
        // Asked again, since the thread may be ready by its deadline alone; if both hold, the
        // condition wins and the wait counts as woken.
        chosen->woken = chosen->wake && chosen->wake();
        chosen->state = Thread::State::Runnable;
        chosen->wake = nullptr;
    }
    return chosen;
}

void World::forgetEnded() {
    live_.erase(std::remove_if(live_.begin(), live_.end(),
                               [this](Thread* thread) {
                                   const bool ended = (thread->state != Thread::State::Runnable &&
                                                       thread->state != Thread::State::Blocked) ||
                                                      !processes_[static_cast<std::size_t>(thread->process)]->alive;
                                   // An ended thread's stack goes with it: a long world starts
                                   // thousands of threads (each run of a pool timer is one).
                                   if (ended && thread != current_ && thread->fiber != nullptr) {
                                       ::DeleteFiber(thread->fiber);
                                       // Keeps the destructor from deleting the same fiber a
                                       // second time.
                                       thread->fiber = nullptr;
                                   }
                                   return ended;
                               }),
                live_.end());
}

bool World::advanceToNextWake() {
    std::uint64_t next = UINT64_MAX;
    for (Thread* thread : live_) {
        const Process& process = *processes_[static_cast<std::size_t>(thread->process)];
        if (!process.alive) {
            continue;
        }
        std::uint64_t at = UINT64_MAX;
        if (thread->state == Thread::State::Runnable) {
            // pick() passes over a runnable thread of a live process only during a stall, so the
            // end of the stall is its time.
            at = process.stalledUntilUs;
        } else if (thread->state == Thread::State::Blocked) {
            // At its deadline a thread still cannot run while its process is stalled: a deadline
            // at 30 ms and a stall to 50 ms give 50 ms.
            at = std::max(thread->untilUs, process.stalledUntilUs);
        }
        next = std::min(next, at);
    }
    if (next == UINT64_MAX) {
        return false;
    }
    // The clock never goes back, even if the earliest time found is already past.
    nowUs_ = std::max(nowUs_, next);
    return true;
}

bool World::run(std::uint64_t maxSteps, const std::function<void()>& afterStep) {
    // The real thread becomes the scheduler's fiber for the run, and a thread again after it.
    schedulerFiber_ = ::ConvertThreadToFiber(nullptr);
    convertedThread_ = schedulerFiber_ != nullptr;
    if (!convertedThread_) {
        note("the scheduler's thread could not become a fiber");
        return false;
    }
    bool ended = true;
    while (true) {
        Thread* next = pick();
        if (next == nullptr) {
            if (!advanceToNextWake()) {
                break;  // every thread has ended, or waits for nothing that can come
            }
            continue;
        }
        // Checked only once a thread is ready to go on, so a world that finishes in exactly
        // maxSteps still counts as ended. The count is not reset here and includes the steps of
        // earlier runs.
        if (steps_ >= maxSteps) {
            ended = false;
            break;
        }
        ++steps_;
        // From 0 to 100 microseconds, so several steps can share one instant.
        nowUs_ += below(kStepUsBound + 1);
        current_ = next;
        ::SwitchToFiber(next->fiber);
        current_ = nullptr;
        // A thread that ended itself is swept at once. Those ended by another thread's kill are
        // skipped by pick() in any case, so they can wait for the periodic sweep.
        if (next->state != Thread::State::Runnable && next->state != Thread::State::Blocked) {
            forgetEnded();
        } else if (++sinceForget_ >= kForgetEverySteps) {
            sinceForget_ = 0;
            forgetEnded();  // threads a kill ended
        }
        if (afterStep) {
            afterStep();
        }
    }
    if (convertedThread_) {
        ::ConvertFiberToThread();
        convertedThread_ = false;
    }
    return ended;
}

// The calling thread stays runnable, so the scheduler may pick others first or the same one again.
void World::step() {
    // Outside the schedule (set-up, the end's clean-up) nothing is a step.
    if (current_ != nullptr) {
        ::SwitchToFiber(schedulerFiber_);
    }
}

bool World::blockUntil(const std::function<bool()>& wake, std::uint64_t untilMs) {
    Thread* self = current_;
    // Outside the schedule nothing could make the condition true later, so the answer is whether
    // it holds now.
    if (self == nullptr) {
        return wake && wake();
    }
    self->state = Thread::State::Blocked;
    self->wake = wake;
    // 12 ms become 12000 microseconds; from UINT64_MAX / 1000 on, the product could overflow and
    // the wait has no deadline.
    self->untilUs = untilMs >= UINT64_MAX / 1000 ? UINT64_MAX : untilMs * 1000;
    self->woken = false;
    ::SwitchToFiber(schedulerFiber_);
    return self->woken;
}

void World::sleepMs(std::uint64_t ms) { blockUntil(nullptr, tickMs() + ms); }

int World::currentProcess() const { return current_ != nullptr ? current_->process : -1; }
int World::currentThread() const { return current_ != nullptr ? current_->id : -1; }

void World::stall(int process, std::uint64_t untilMs) {
    Process& stalled = *processes_[static_cast<std::size_t>(process)];
    const std::uint64_t from = std::max(nowUs_, stalled.stalledUntilUs);
    // A stall is only ever lengthened. From time 0, a stall to 50 ms and then one to 80 ms count
    // 50 + 30 = 80 ms; a further one to 60 ms changes nothing.
    if (untilMs * 1000 > from) {
        stalled.stalledUs += untilMs * 1000 - from;
        stalled.stalledUntilUs = untilMs * 1000;
    }
}

std::uint64_t World::stalledMs(int process) const {
    return processes_[static_cast<std::size_t>(process)]->stalledUs / 1000;
}

void World::kill(int process) {
    lastKillMs_ = tickMs();
    processes_[static_cast<std::size_t>(process)]->killed = true;
    // The other threads go first, because a caller inside the killed process does not get past the
    // block below.
    for (auto& thread : threads_) {
        if (thread->process == process && thread.get() != current_) {
            thread->state = Thread::State::Killed;
        }
    }
    if (current_ != nullptr && current_->process == process) {
        current_->state = Thread::State::Killed;
        // Has to happen before the switch, after which this fiber is never picked again.
        endProcessIfDone(*processes_[static_cast<std::size_t>(process)]);
        for (;;) {
            ::SwitchToFiber(schedulerFiber_);
        }
    }
    endProcessIfDone(*processes_[static_cast<std::size_t>(process)]);
}

// Only for a running simulated thread, whose process it takes. The process stays alive, since the
// caller itself goes on.
void World::endOtherThreads() {
    for (auto& thread : threads_) {
        if (thread->process == current_->process && thread.get() != current_ &&
            thread->state != Thread::State::Done) {
            thread->state = Thread::State::Killed;
        }
    }
}

bool World::killed(int process) const { return processes_[static_cast<std::size_t>(process)]->killed; }

bool World::alive(int process) const { return processes_[static_cast<std::size_t>(process)]->alive; }

bool World::stalledNow(int process) const {
    return processes_[static_cast<std::size_t>(process)]->stalledUntilUs > nowUs_;
}

bool World::threadAlive(int thread) const {
    // Works for threads forgotten long ago too, as their entries and states remain.
    const Thread& t = *threads_[static_cast<std::size_t>(thread)];
    return (t.state == Thread::State::Runnable || t.state == Thread::State::Blocked) &&
           processes_[static_cast<std::size_t>(t.process)]->alive;
}

int World::processOf(int thread) const { return threads_[static_cast<std::size_t>(thread)]->process; }

const std::string& World::processName(int process) const {
    return processes_[static_cast<std::size_t>(process)]->name;
}

void World::note(const std::string& line) {
    std::ostringstream text;
    // Cuts to a tenth of a millisecond: 12345 microseconds print as 12.3ms.
    text << "step " << steps_ << " t=" << nowUs_ / 1000 << "." << (nowUs_ % 1000) / 100 << "ms";
    if (current_ != nullptr) {
        text << " " << processes_[static_cast<std::size_t>(current_->process)]->name << "/" << current_->id;
    }
    text << ": " << line;
    if (traceAll_ || trace_.size() < kTraceLines) {
        trace_.push_back(text.str());
    } else {
        trace_[traceNext_] = text.str();
        traceNext_ = (traceNext_ + 1) % kTraceLines;
    }
}

std::string World::trace() const {
    std::ostringstream text;
    for (std::size_t i = 0; i < trace_.size(); ++i) {
        // Begins at the oldest line. Before the first overwrite traceNext_ is 0, which gives plain
        // order, and an empty trace never reaches the modulo.
        text << trace_[(traceNext_ + i) % trace_.size()] << "\n";
    }
    return text.str();
}

}  // namespace sim
