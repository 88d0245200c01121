#include "logging/targets/RotationScheduler.h"

#include "logging/targets/LogTargetConstants.h"

#include <cstdio>

namespace yarv::targets {
namespace {

// Characters of the held-up notice, with room to spare.
constexpr std::size_t kNoticeChars = 200;

}  // namespace

RotationScheduler::RotationScheduler(const platform::Clock& clock, SharedLogFile& file, LogMutex& mutex,
                                      Callback afterRotation, void* context)
    : clock_(clock),
      file_(file),
      mutex_(mutex),
      afterRotation_(afterRotation),
      context_(context),
      rotator_(clock),
      timer_(&RotationScheduler::run, this) {}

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
        rotating_ = false;
    }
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
    if (due) {
        checkNow();
    }
}

bool RotationScheduler::heldUpLongEnough(std::int64_t size) const {
    // Only what the rotation under the mutex gets round: a copy name that
    // cannot be used, or a claim that is not let go. Another process's copy
    // under way is the usual reason to wait; only one that does not end
    // counts. A log that cannot be emptied, a mutex that cannot be had or
    // names that are all taken would hold that rotation up just the same.
    if (!heldUp_ || size < kRotationUnderMutexBytes) {
        return false;
    }
    return heldUpReason_ == kHeldUpByCopyName ||
           (heldUpReason_ == kHeldUpByClaim && clock_.tickMs() - heldUpSinceMs_ >= kRotationClaimHeldUpMs);
}

void RotationScheduler::checkNow() {
    if (rotating_) {
        return;  // ours is under way
    }
    std::int64_t size = 0;
    bool underMutex = false;
    if (file_.size(size)) {
        platform::CriticalSectionLock lock(stateLock_);
        underMutex = heldUpLongEnough(size);
    }
    if (!underMutex) {
        const RotationOutcome outcome = rotator_.begin(file_, mutex_);
        if (outcome != RotationOutcome::Started) {
            platform::CriticalSectionLock lock(stateLock_);
            apply(outcome);
            return;
        }
    }
    mode_ = underMutex ? Mode::UnderMutex : Mode::Copy;
    rotating_ = true;
    // The host's call only starts the rotation; without the pool (or at the
    // target's end) it is made here, under the mutex the caller holds.
    if (!timer_.schedule(0)) {
        const RotationOutcome outcome = rotate(mode_);
        platform::CriticalSectionLock lock(stateLock_);
        apply(outcome);
        rotating_ = false;
    }
}

void RotationScheduler::checkAtStart(MutexOwnership& held) {
    if (rotating_) {
        return;
    }
    const RotationOutcome outcome = rotator_.begin(file_, mutex_);
    if (outcome != RotationOutcome::Started) {
        platform::CriticalSectionLock lock(stateLock_);
        apply(outcome);
        return;
    }
    mode_ = Mode::Copy;
    rotating_ = true;
    // A large log would cost the first call too long: its copy goes to the pool.
    if (rotator_.sizeAtBegin() > kStartUpCopyOnCallerBytes && timer_.schedule(0)) {
        return;
    }
    held.release();  // the copy is made without the mutex, the last step under a brief hold
    const RotationOutcome finished = rotator_.rotate(file_, mutex_, cancel_);
    platform::CriticalSectionLock lock(stateLock_);
    apply(finished);
    rotating_ = false;
}

RotationOutcome RotationScheduler::rotate(Mode mode) {
    if (mode == Mode::UnderMutex) {
        MutexOwnership held;
        WaitBudget budget(kRotationFinishWaitMs, false);
        if (mutex_.tryAcquire(budget, held) != LogMutex::Wait::Acquired) {
            return RotationOutcome::NoLastHold;
        }
        return rotator_.rotateUnderMutex(file_, mutex_);
    }
    return rotator_.rotate(file_, mutex_, cancel_);
}

void RotationScheduler::heldUp(const wchar_t* reason) {
    if (!heldUp_) {
        heldUp_ = true;
        heldUpSinceMs_ = clock_.tickMs();
    }
    heldUpReason_ = reason;
}

void RotationScheduler::apply(RotationOutcome outcome) {
    switch (outcome) {
    case RotationOutcome::Rotated:
        // Said when it took long, and always when the older rule had to make it.
        if (heldUp_ && (mode_ == Mode::UnderMutex || clock_.tickMs() - heldUpSinceMs_ >= kRotationClaimHeldUpMs)) {
            wchar_t message[kNoticeChars];
            const std::uint64_t seconds = (clock_.tickMs() - heldUpSinceMs_) / 1000;
            _snwprintf_s(message, kNoticeChars, _TRUNCATE, kRotationHeldUpFormat, static_cast<unsigned long>(seconds),
                         heldUpReason_, static_cast<unsigned long>(rotator_.sizeAtBegin() / (1024 * 1024)));
            notice_ = message;
        }
        [[fallthrough]];
    case RotationOutcome::BelowLimit:
    case RotationOutcome::Overtaken:
        heldUp_ = false;
        schedule_.fileFine();
        break;
    case RotationOutcome::Busy:
        // Another process's copy under way: the next check, a mebibyte on,
        // looks again; a log that fills faster than one copier empties it
        // is then rotated by whichever comes next.
        heldUp(kHeldUpByClaim);
        schedule_.fileFine();
        return;
    case RotationOutcome::NameTaken: heldUp(kHeldUpByNames); break;
    case RotationOutcome::CopyUnavailable: heldUp(kHeldUpByCopyName); break;
    case RotationOutcome::NotEmptied: heldUp(kHeldUpByTruncation); break;
    case RotationOutcome::NoLastHold: heldUp(kHeldUpByMutex); break;
    case RotationOutcome::CopyFailed:
        heldUp(kHeldUpByCopy);
        schedule_.rotationFailed(kRotationRetrySeconds);
        return;
    case RotationOutcome::Started:
    case RotationOutcome::SizeUnknown: return;
    }
    if (heldUp_) {
        schedule_.rotationFailed(kRotationRetrySoonSeconds);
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
    RotationOutcome outcome;
    if (rotation->mode_ == Mode::UnderMutex) {
        rotation->lastStep_ = true;
        outcome = rotation->rotate(Mode::UnderMutex);
    } else {
        outcome = rotation->rotator_.copy(rotation->file_, rotation->mutex_, rotation->cancel_);
        if (outcome == RotationOutcome::Started) {
            rotation->lastStep_ = true;
            outcome = rotation->rotator_.lastStep(rotation->file_, rotation->mutex_);
        }
    }
    rotation->lastStep_ = false;
    {
        platform::CriticalSectionLock lock(rotation->stateLock_);
        rotation->apply(outcome);
    }
    rotation->rotating_ = false;
    rotation->afterRotation_(rotation->context_);
}

}  // namespace yarv::targets
