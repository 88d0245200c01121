#include "logging/targets/RotationState.h"

#include "logging/targets/LogTargetConstants.h"

namespace yarv::targets {

void RotationState::restart(std::int64_t now) {
    platform::CriticalSectionLock lock(lock_);
    schedule_.restart(now);
}

// The last flush at process exit comes here too: a state that a thread ended
// by the exit was changing is left alone (no check, no notice), never waited for.
void RotationState::wrote(std::int64_t lastSecond, std::uint64_t bytes) {
    platform::LockUnlessOrphaned lock(lock_);
    if (lock.held()) {
        schedule_.wrote(lastSecond, bytes);
    }
}

bool RotationState::checkDue() {
    platform::LockUnlessOrphaned lock(lock_);
    return lock.held() && schedule_.due();
}

bool RotationState::wantsRotationWithoutClaim(std::int64_t size) {
    platform::CriticalSectionLock lock(lock_);
    return heldUp_.wantsRotationWithoutClaim(size);
}

void RotationState::ended(RotationOutcome outcome, bool withoutClaim, std::int64_t size, std::uint64_t now) {
    platform::CriticalSectionLock lock(lock_);
    const auto heldUpBy = [&](HeldUpBy reason, std::int64_t retrySeconds) {
        heldUp_.heldUp(reason, now, size);
        schedule_.rotationFailed(retrySeconds);
    };
    // What the rotation without the claim gets round: looked at again a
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
            heldUp_.rotated(withoutClaim, size, now, notice_);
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
    case RotationOutcome::BackupHeld: heldUpUntilPastTwiceTheLimit(HeldUpBy::BackupHeld); break;
    // A slice more is in the backups: the rest comes with this process's
    // next check a second or a mebibyte on, or with the next process that comes up.
    case RotationOutcome::PartlyCopied:
        schedule_.rotationFailed(kRotationRetrySoonSeconds, SizeCheckSchedule::Hold::SecondsOrBytes);
        break;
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

bool RotationState::heldUpLessThan(std::uint64_t forMs, std::uint64_t nowTickMs) {
    platform::LockUnlessOrphaned lock(lock_);
    return lock.held() && heldUp_.active() && nowTickMs - heldUp_.sinceTickMs() < forMs;
}

bool RotationState::takeNotice(std::wstring& message) {
    platform::LockUnlessOrphaned lock(lock_);
    if (!lock.held() || notice_.empty()) {
        return false;
    }
    message.swap(notice_);
    notice_.clear();
    return true;
}

}  // namespace yarv::targets
