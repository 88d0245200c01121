#pragma once

#include "platform/Clock.h"

#include <cstdint>

namespace yarv::targets {

// What one call may still spend waiting for the log's file: for the mutex,
// and before that for the writer in front of it to hand on. Its time runs
// from the first wait that is needed, so a mutex free at once costs no clock
// reading; start() and remainingMs() are the one place it starts.
class WaitBudget {
public:
    // For all the waits of a call together, or for each wait on its own: the
    // last flush, whose batches may meet busy peers one after another, and
    // which gives up at the first wait that times out, has its bound for each.
    enum class Bound { AllWaits, EachWait };

    // Whether a wait keeps to the back-off that a timed-out wait starts
    // (see LogMutex): a host's call does; an attempt that comes after the
    // back-off on purpose (the retry timer, the last flush, a rotation's
    // steps) waits its bound even within it.
    enum class Backoff { Honour, Ignore };

    explicit WaitBudget(unsigned long boundMs, Backoff backoff = Backoff::Honour, Bound bound = Bound::AllWaits)
        : boundMs_(boundMs), honoursBackoff_(backoff == Backoff::Honour), boundEachWait_(bound == Bound::EachWait) {}

    bool honoursBackoff() const { return honoursBackoff_; }
    bool started() const { return started_; }
    // The time runs from now, unless it runs already.
    void start(const platform::Clock& clock);
    // What is left of the bound; the first question starts the time.
    unsigned long remainingMs(const platform::Clock& clock);
    // A wait has got the mutex: with a bound for each wait, the next one
    // starts afresh.
    void waitEnded();

private:
    unsigned long boundMs_;
    bool honoursBackoff_;
    bool boundEachWait_;
    bool started_ = false;
    std::uint64_t startMs_ = 0;
};

}  // namespace yarv::targets
