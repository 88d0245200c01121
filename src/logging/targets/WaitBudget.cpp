/*
 * Turns a bound in milliseconds into what is left of it, by tick count.
 */
#include "logging/targets/WaitBudget.h"

namespace yarv::targets {

void WaitBudget::start(const platform::Clock& clock) {
    if (!started_) {
        started_ = true;
        startMs_ = clock.tickMs();
    }
}

void WaitBudget::waitEnded() {
    if (boundEachWait_) {
        started_ = false;
    }
}

unsigned long WaitBudget::remainingMs(const platform::Clock& clock) {
    if (!started_) {
        start(clock);
        return boundMs_;
    }
    const std::uint64_t spent = clock.tickMs() - startMs_;
    // With a bound of 50, 30 spent leaves 20; comparing first keeps the unsigned subtraction from
    // wrapping at 51.
    return spent >= boundMs_ ? 0 : static_cast<unsigned long>(boundMs_ - spent);
}

}  // namespace yarv::targets
