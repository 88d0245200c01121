#include "logging/targets/RotationScheduler.h"

#include "logging/targets/LogTargetConstants.h"

namespace yarv::targets {

RotationScheduler::RotationScheduler(const platform::Clock& clock, SharedLogFile& file, LogMutex& mutex,
                                     Callback afterRotation, void* context)
    : clock_(clock),
      file_(file),
      mutex_(mutex),
      afterRotation_(afterRotation),
      context_(context),
      rotator_(clock),
      timer_(&RotationScheduler::run, this),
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
    {
        platform::CriticalSectionLock lock(stateLock_);
        schedule_.restart(now);
    }
    cancel_ = false;
    timer_.start();
}

void RotationScheduler::stop() {
    cancel_ = true;
    timer_.stop();
    if (rotating_) {
        // Started but never run: its claim goes.
        rotator_.abandon();
        setRotating(false);
    }
    rotator_.releaseGuard();
}

void RotationScheduler::wrote(std::int64_t lastSecond, std::uint64_t bytes) {
    platform::CriticalSectionLock lock(stateLock_);
    schedule_.wrote(lastSecond, bytes);
}

void RotationScheduler::checkWhenDue() {
    bool due = false;
    {
        platform::CriticalSectionLock lock(stateLock_);
        due = schedule_.due();
    }
    std::int64_t size = 0;
    if (due && !rotating_ && file_.size(size)) {
        checkNow(size);
    }
}

void RotationScheduler::checkNow(std::int64_t size) {
    bool underMutex = false;
    {
        platform::CriticalSectionLock lock(stateLock_);
        underMutex = heldUp_.wantsRotationUnderMutex(size);
    }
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
    if (!timer_.schedule(0)) {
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
    const std::uint64_t now = clock_.tickMs();
    const std::int64_t size = rotator_.sizeAtBegin();
    platform::CriticalSectionLock lock(stateLock_);
    const auto heldUpBy = [&](HeldUpBy reason, std::int64_t retrySeconds) {
        heldUp_.heldUp(reason, now, size);
        schedule_.rotationFailed(retrySeconds);
    };
    // What the rotation under the mutex gets round: looked at again a
    // second on, or a mebibyte of this process's records on if that comes
    // first, so that it comes as soon as the log has grown past twice the
    // limit, at any rate.
    const auto heldUpUntilPastTwiceTheLimit = [&](HeldUpBy reason) {
        heldUp_.heldUp(reason, now, size);
        schedule_.rotationFailed(kRotationRetrySoonSeconds, SizeCheckSchedule::Hold::SecondsOrBytes);
    };
    switch (outcome) {
    case RotationOutcome::Rotated:
        try {
            heldUp_.rotated(mode == Mode::UnderMutex, rotator_.sizeAtBegin(), now, notice_);
        } catch (...) {
            heldUp_.clear();  // no room for the notice: the rotation is made all the same
        }
        schedule_.fileFine();
        break;
    case RotationOutcome::BelowLimit:
    case RotationOutcome::Overtaken:
        heldUp_.clear();
        schedule_.fileFine();
        break;
    // Another process's copy under way: the next check looks again; a log
    // that fills faster than one copier empties it is then rotated by
    // whichever comes next.
    case RotationOutcome::Busy: heldUpUntilPastTwiceTheLimit(HeldUpBy::Claim); break;
    case RotationOutcome::ClaimUnavailable: heldUpUntilPastTwiceTheLimit(HeldUpBy::ClaimName); break;
    case RotationOutcome::CopyUnavailable: heldUpUntilPastTwiceTheLimit(HeldUpBy::CopyName); break;
    // A slice more is in the backup: the rest comes with this process's
    // next check a second on, or with the next process that comes up.
    case RotationOutcome::PartlyCopied: schedule_.rotationFailed(kRotationRetrySoonSeconds); break;
    case RotationOutcome::NameTaken: heldUpBy(HeldUpBy::Names, kRotationRetrySoonSeconds); break;
    case RotationOutcome::NotEmptied: heldUpBy(HeldUpBy::Truncation, kRotationRetrySoonSeconds); break;
    case RotationOutcome::NoLastHold: heldUpBy(HeldUpBy::Mutex, kRotationRetrySoonSeconds); break;
    case RotationOutcome::OutOfMemory: heldUpBy(HeldUpBy::Memory, kRotationRetrySoonSeconds); break;
    case RotationOutcome::CopyFailed: heldUpBy(HeldUpBy::Copy, kRotationRetrySeconds); break;
    // Nothing of the copy was left behind: the next size check tries again,
    // so that the first one after room is made again makes the backup.
    case RotationOutcome::DiskFull: heldUpBy(HeldUpBy::DiskFull, 0); break;
    case RotationOutcome::Claimed:
    case RotationOutcome::Copied:
    case RotationOutcome::SizeUnknown: break;
    }
}

bool RotationScheduler::takeNotice(std::wstring& message) {
    platform::CriticalSectionLock lock(stateLock_);
    if (notice_.empty()) {
        return false;
    }
    message.swap(notice_);
    notice_.clear();
    return true;
}

void RotationScheduler::run(void* self) {
    auto* rotation = static_cast<RotationScheduler*>(self);
    const Mode mode = rotation->mode_;
    rotation->apply(rotation->finish(mode, LogRotator::kWholeLog), mode);
    rotation->setRotating(false);
    rotation->afterRotation_(rotation->context_);
}

}  // namespace yarv::targets
