#include "logging/targets/BackgroundRotation.h"

#include "logging/targets/LogTargetConstants.h"

namespace yarv::targets {

BackgroundRotation::BackgroundRotation(const platform::Clock& clock, SharedLogFile& file, LogMutex& mutex,
                                       Callback afterRotation, void* context)
    : file_(file),
      mutex_(mutex),
      afterRotation_(afterRotation),
      context_(context),
      rotator_(clock),
      timer_(&BackgroundRotation::run, this) {}

void BackgroundRotation::restart(std::int64_t now) {
    schedule_.restart(now);
    timer_.start();
}

void BackgroundRotation::stop() {
    timer_.stop();
    if (rotating_) {
        // Started but never run: its claim goes.
        rotator_.abandon();
        rotating_ = false;
    }
}

void BackgroundRotation::checkWhenDue() {
    if (schedule_.due()) {
        checkNow();
    }
}

void BackgroundRotation::checkNow() {
    if (rotating_) {
        return;  // ours is under way
    }
    const RotationOutcome outcome = rotator_.begin(file_);
    if (outcome != RotationOutcome::Started) {
        apply(outcome);
        return;
    }
    rotating_ = true;
    // The host's call only starts the rotation; without the pool (or at the
    // target's end) it is finished here, under the mutex the caller holds.
    if (!timer_.schedule(0)) {
        MutexOwnership held;
        apply(rotator_.finish(file_, mutex_, held));
        rotating_ = false;
    }
}

void BackgroundRotation::checkAtStart(MutexOwnership& held) {
    if (rotating_) {
        return;
    }
    const RotationOutcome outcome = rotator_.begin(file_);
    if (outcome != RotationOutcome::Started) {
        apply(outcome);
        return;
    }
    held.release();  // the copy is made without the mutex, the last step under a brief hold
    MutexOwnership last;
    const RotationOutcome finished = rotator_.finish(file_, mutex_, last);
    if (last.owned()) {
        apply(finished);  // the schedule is touched under the mutex only
    }
}

void BackgroundRotation::apply(RotationOutcome outcome) {
    switch (outcome) {
    case RotationOutcome::BelowLimit:
    case RotationOutcome::Rotated:
    case RotationOutcome::Overtaken: schedule_.fileFine(); break;
    case RotationOutcome::NameTaken:
    case RotationOutcome::Busy: schedule_.rotationFailed(kBackupNameRetrySeconds); break;
    case RotationOutcome::Failed: schedule_.rotationFailed(kRotationRetrySeconds); break;
    case RotationOutcome::Started:
    case RotationOutcome::SizeUnknown: break;
    }
}

void BackgroundRotation::run(void* self) {
    auto* rotation = static_cast<BackgroundRotation*>(self);
    if (rotation->rotator_.copy(rotation->file_, rotation->mutex_)) {
        MutexOwnership held;
        rotation->lastStep_ = true;
        const RotationOutcome outcome = rotation->rotator_.complete(rotation->file_, rotation->mutex_, held);
        if (held.owned()) {
            rotation->apply(outcome);  // the schedule is touched under the mutex only
        }
        held.release();
        rotation->lastStep_ = false;
    }
    rotation->rotating_ = false;
    rotation->afterRotation_(rotation->context_);
}

}  // namespace yarv::targets
