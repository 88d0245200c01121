#include "logging/targets/RotationScheduler.h"

#include "logging/targets/BackupFiles.h"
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
    // A log moved aside before (when the file was placed) is let go in time too.
    file_.takeMovedAside();
    armGuardRelease();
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
    // A writer of the older rule that rotates within the second of a backup
    // we named would copy over it once we let it go: a host that ends in
    // that second waits for the next one, at most a second, and only then.
    // Those of earlier seconds go meanwhile as their time runs out, as the
    // release run (stopped now) would have let them go.
    const std::uint64_t start = clock_.tickMs();
    while (holdsOneNamedIn(clock_.localNow()) && clock_.tickMs() - start < kSecondWaitBoundMs) {
        clock_.sleepMs(kSecondWaitStepMs);
        releaseExpiredHolds();
    }
    rotator_.releaseGuard();
    file_.keptAside().releaseAll();
}

bool RotationScheduler::holdsOneNamedIn(const SYSTEMTIME& now) {
    return rotator_.guardsOneNamedIn(now) || file_.keptAside().holdsOneNamedIn(now);
}

void RotationScheduler::releaseExpiredHolds() {
    rotator_.releaseExpiredGuards();
    file_.keptAside().releaseExpired(clock_.tickMs());
}

void RotationScheduler::noteMovedAside() {
    if (file_.takeMovedAside()) {
        armGuardRelease();
    }
}

void RotationScheduler::checkWhenDue() {
    noteMovedAside();
    // Once stopped (the target's end, its last flush) no rotation begins: it
    // could only be made on the caller's thread, under the caller's hold of
    // the mutex, the search of the backups with it, only to be cancelled
    // before its first block, and its failure would hold the checks of a
    // target initialized again. The next process, or this one's next start,
    // rotates the log.
    if (cancel_.load()) {
        return;
    }
    std::int64_t size = 0;
    if (state_.checkDue() && !rotating_ && file_.size(size)) {
        checkNow(size);
    }
}

bool RotationScheduler::leavesRoomFor(std::int64_t bytes) {
    std::int64_t size = 0;
    if (!state_.heldUpLessThan(kRoomForTheCopyMs, clock_.tickMs()) || !file_.size(size) ||
        size < kRotationSizeBytes) {
        return true;
    }
    // The batch itself, and the copy of the log with it.
    return volumeHasRoom(*file_.platform().files, file_.path(), size + 2 * bytes);
}

void RotationScheduler::checkNow(std::int64_t size) {
    const bool withoutClaim = state_.wantsRotationWithoutClaim(size);
    const Mode mode = withoutClaim ? Mode::WithoutClaim : Mode::Copy;
    const RotationOutcome outcome = begin(size, withoutClaim);
    if (outcome != RotationOutcome::Claimed) {
        apply(outcome, mode);
        return;
    }
    mode_ = mode;
    setRotating(true);
    // The host's call only starts the rotation; without the pool (or at the
    // target's end) it is made here.
    if (!timer_->schedule(0)) {
        apply(finish(LogRotator::kWholeLog), mode_);
        setRotating(false);
    }
}

void RotationScheduler::checkAtStart(MutexOwnership& held) {
    noteMovedAside();
    if (rotating_) {
        return;
    }
    std::int64_t size = 0;
    if (!file_.size(size)) {
        return;
    }
    const RotationOutcome outcome = begin(size, false);
    if (outcome != RotationOutcome::Claimed) {
        apply(outcome, Mode::Copy);
        return;
    }
    setRotating(true);
    held.release();  // the copy is made without the mutex, the last step under a brief hold
    apply(finish(kStartUpSliceBytes), Mode::Copy);
    setRotating(false);
}

RotationOutcome RotationScheduler::begin(std::int64_t size, bool withoutClaim) {
    // A size check lets go of a log moved aside whose time is over, as the
    // rotator's own begin() does of its backups.
    file_.keptAside().releaseExpired(clock_.tickMs());
    try {
        return withoutClaim ? rotator_.beginWithoutClaim(mutex_, size) : rotator_.begin(mutex_, size);
    } catch (...) {
        rotator_.abandon();
        return RotationOutcome::OutOfMemory;
    }
}

RotationOutcome RotationScheduler::finish(std::int64_t sliceBytes) {
    RotationOutcome outcome = RotationOutcome::CopyFailed;
    try {
        outcome = rotator_.copy(file_, mutex_, cancel_, sliceBytes);
        if (outcome == RotationOutcome::Copied) {
            lastStep_ = true;
            outcome = rotator_.lastStep(file_, mutex_);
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
    state_.ended(outcome, mode == Mode::WithoutClaim, rotator_.sizeAtBegin(), clock_.tickMs());
    armGuardRelease();
}

void RotationScheduler::armGuardRelease() {
    // Due when the first hold's time is over; a run already due is not put
    // off, and each run arms the next for what it leaves held.
    std::uint64_t next = rotator_.nextGuardExpiryTickMs();
    const std::uint64_t aside = file_.keptAside().nextExpiryTickMs();
    if (aside != 0 && (next == 0 || aside < next)) {
        next = aside;
    }
    if (next != 0) {
        const std::uint64_t now = clock_.tickMs();
        const std::uint64_t delay = (next > now ? next - now : 0) + kGuardReleaseSlackMs;
        guardTimer_->schedule(static_cast<unsigned long>(delay));
    }
}

void RotationScheduler::releaseGuards(void* self) {
    auto* rotation = static_cast<RotationScheduler*>(self);
    rotation->releaseExpiredHolds();
    rotation->armGuardRelease();
}

void RotationScheduler::run(void* self) {
    auto* rotation = static_cast<RotationScheduler*>(self);
    const Mode mode = rotation->mode_;
    rotation->apply(rotation->finish(LogRotator::kWholeLog), mode);
    rotation->setRotating(false);
    rotation->afterRotation_(rotation->context_);
}

}  // namespace yarv::targets
