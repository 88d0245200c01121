#include "logging/targets/RotationScheduler.h"

#include "logging/targets/LogTargetConstants.h"

namespace yarv::targets {

RotationScheduler::RotationScheduler(const platform::Platform& platform, SharedLogFile& file, LogMutex& mutex,
                                     Callback afterRotation, void* context)
    : clock_(*platform.clock),
      file_(file),
      mutex_(mutex),
      afterRotation_(afterRotation),
      context_(context),
      rotator_(platform),
      timer_(platform.timers->make(&RotationScheduler::run, this)),
      guardTimer_(platform.timers->make(&RotationScheduler::releaseGuards, this)),
      idle_(::CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

void RotationScheduler::setRotating(bool rotating) {
    rotating_ = rotating;
    if (idle_.valid()) {
        rotating ? ::ResetEvent(idle_.get()) : ::SetEvent(idle_.get());
    }
}

bool RotationScheduler::awaitIdle(unsigned long timeoutMs) const {
    return idle_.valid() && ::WaitForSingleObject(idle_.get(), timeoutMs) == WAIT_OBJECT_0;
}

void RotationScheduler::restart(std::int64_t now) {
    state_.restart(now);
    cancel_ = false;
    timer_->start();
    guardTimer_->start();
}

void RotationScheduler::stop() {
    cancel_ = true;
    timer_->stop();
    guardTimer_->stop();
    if (rotating_) {
        // Started but never run: its claim goes.
        rotator_.abandon();
        setRotating(false);
    }
    rotator_.releaseGuard();
}

void RotationScheduler::checkWhenDue() {
    std::int64_t size = 0;
    if (state_.checkDue() && !rotating_ && file_.size(size)) {
        checkNow(size);
    }
}

void RotationScheduler::checkNow(std::int64_t size) {
    const bool underMutex = state_.wantsRotationUnderMutex(size);
    if (!underMutex) {
        const RotationOutcome outcome = begin(size);
        if (outcome != RotationOutcome::Claimed) {
            apply(outcome, Mode::Copy);
            return;
        }
    }
    mode_ = underMutex ? Mode::UnderMutex : Mode::Copy;
    setRotating(true);
    // The host's call only starts the rotation; without the pool (or at the
    // target's end) it is made here, under the mutex the caller holds.
    if (!timer_->schedule(0)) {
        apply(finish(mode_, LogRotator::kWholeLog), mode_);
        setRotating(false);
    }
}

void RotationScheduler::checkAtStart(MutexOwnership& held) {
    if (rotating_) {
        return;
    }
    std::int64_t size = 0;
    if (!file_.size(size)) {
        return;
    }
    const RotationOutcome outcome = begin(size);
    if (outcome != RotationOutcome::Claimed) {
        apply(outcome, Mode::Copy);
        return;
    }
    setRotating(true);
    held.release();  // the copy is made without the mutex, the last step under a brief hold
    apply(finish(Mode::Copy, kStartUpSliceBytes), Mode::Copy);
    setRotating(false);
}

RotationOutcome RotationScheduler::begin(std::int64_t size) {
    try {
        return rotator_.begin(mutex_, size);
    } catch (...) {
        rotator_.abandon();
        return RotationOutcome::OutOfMemory;
    }
}

RotationOutcome RotationScheduler::finish(Mode mode, std::int64_t sliceBytes) {
    RotationOutcome outcome = RotationOutcome::CopyFailed;
    try {
        if (mode == Mode::UnderMutex) {
            MutexOwnership held;
            WaitBudget budget(kRotationFinishWaitMs, WaitBudget::Backoff::Ignore);
            lastStep_ = true;
            outcome = mutex_.tryAcquire(budget, held) == LogMutex::Wait::Acquired
                          ? rotator_.rotateUnderMutex(file_, mutex_)
                          : RotationOutcome::NoLastHold;
        } else {
            outcome = rotator_.copy(file_, mutex_, cancel_, sliceBytes);
            if (outcome == RotationOutcome::Copied) {
                lastStep_ = true;
                outcome = rotator_.lastStep(file_, mutex_);
            }
        }
    } catch (...) {
        // Out of memory (a name, a buffer): the rotation is given up, as a copy that failed.
        rotator_.abandon();
        outcome = RotationOutcome::OutOfMemory;
    }
    lastStep_ = false;
    return outcome;
}

void RotationScheduler::apply(RotationOutcome outcome, Mode mode) {
    state_.ended(outcome, mode == Mode::UnderMutex, rotator_.sizeAtBegin(), clock_.tickMs());
    if (rotator_.guardsBackups()) {
        guardTimer_->schedule(static_cast<unsigned long>(kBackupGuardMs + kGuardReleaseSlackMs));
    }
}

void RotationScheduler::releaseGuards(void* self) {
    static_cast<RotationScheduler*>(self)->rotator_.releaseExpiredGuards();
}

void RotationScheduler::run(void* self) {
    auto* rotation = static_cast<RotationScheduler*>(self);
    const Mode mode = rotation->mode_;
    rotation->apply(rotation->finish(mode, LogRotator::kWholeLog), mode);
    rotation->setRotating(false);
    rotation->afterRotation_(rotation->context_);
}

}  // namespace yarv::targets
