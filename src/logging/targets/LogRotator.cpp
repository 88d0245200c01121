#include "logging/targets/LogRotator.h"

#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/OpenSharedFile.h"
#include "logging/targets/RotationNames.h"

#include <windows.h>

#include <new>

namespace yarv::targets {

LogRotator::LogRotator(const platform::Platform& platform)
    : platform_(platform), files_(*platform.files), claim_(*platform.objects), backup_(platform) {}

LogRotator::~LogRotator() { abandon(); }

platform::NamedClaim::Take LogRotator::takeClaim(const LogMutex& mutex) {
    return claim_.take(rotationClaimName(mutex.name()).c_str());
}

RotationOutcome LogRotator::begin(SharedLogFile& file, const LogMutex& mutex) {
    std::int64_t size = 0;
    return file.size(size) ? begin(mutex, size) : RotationOutcome::SizeUnknown;
}

RotationOutcome LogRotator::begin(const LogMutex& mutex, std::int64_t size) {
    backup_.releaseExpiredGuards();
    size_ = size;
    if (size_ < kRotationSizeBytes) {
        return RotationOutcome::BelowLimit;
    }
    switch (takeClaim(mutex)) {
    case platform::NamedClaim::Take::Taken: return RotationOutcome::Claimed;
    case platform::NamedClaim::Take::Held: return RotationOutcome::Busy;
    case platform::NamedClaim::Take::Unavailable: break;
    }
    return RotationOutcome::ClaimUnavailable;
}

bool LogRotator::openLog(SharedLogFile& file) {
    log_.reset(files_, openSharedFile(file.path(), GENERIC_READ, OPEN_EXISTING, platform_));
    // One block for the whole rotation: the last tail under the mutex costs
    // no allocation, nor the first touch of fresh pages.
    block_.reset(new (std::nothrow) unsigned char[kCopyBlockBytes]);
    return log_.valid() && block_ != nullptr;
}

std::optional<RotationOutcome> LogRotator::openBackup(SharedLogFile& file, RotationBackup::Into into) {
    if (const auto failed = backup_.open(file.path(), log_.get(), size_, into)) {
        return failed;
    }
    copiedTo_ = backup_.start();
    copiedEnd_.clear();
    if (backup_.continuing() && !readBytesBefore(files_, log_.get(), copiedTo_, kBackupEndCheckBytes, copiedEnd_)) {
        return RotationOutcome::CopyFailed;
    }
    return std::nullopt;
}

CopyEnd LogRotator::copyUpTo(std::int64_t to, const std::atomic<bool>* cancel) {
    if (to <= copiedTo_) {
        return CopyEnd::Done;
    }
    return copyRangeInto(files_, log_.get(), backup_.handle(), copiedTo_, to, CopyBlock{block_.get(), kCopyBlockBytes},
                         copiedTo_, copiedEnd_, cancel);
}

RotationOutcome LogRotator::copyEnded(CopyEnd end) {
    if (end == CopyEnd::DiskFull) {
        return undo(RotationOutcome::DiskFull);  // the room it took goes back
    }
    // A backup that has its name (a slice's, from the start; one that goes
    // on) keeps what it holds: the start of the log, which the next
    // rotation goes on from. An unnamed copy goes.
    return namedAtOnce_ || backup_.continuing() ? done(RotationOutcome::CopyFailed) : undo(RotationOutcome::CopyFailed);
}

bool LogRotator::sizeUnderBriefHold(LogMutex& mutex, std::int64_t& size) const {
    // Read under the mutex, every byte up to the size is written and final.
    WaitBudget budget(kRotationFinishWaitMs, WaitBudget::Backoff::Ignore);
    MutexOwnership held;
    return mutex.tryAcquire(budget, held) == LogMutex::Wait::Acquired && files_.fileSize(log_.get(), &size);
}

void LogRotator::catchUp(LogMutex& mutex, std::size_t leaveBytes, const std::atomic<bool>* cancel) {
    std::int64_t lastGap = INT64_MAX;
    for (unsigned round = 0; round < kCatchUpRounds; ++round) {
        std::int64_t now = 0;
        if (!sizeUnderBriefHold(mutex, now) || now < copiedTo_) {
            return;
        }
        const std::int64_t gap = now - copiedTo_;
        // A gap that no longer halves means writers append about as fast as
        // we copy, each brief hold's wait included: more rounds would only
        // make the log grow meanwhile, and the last hold takes the rest.
        if (gap <= static_cast<std::int64_t>(leaveBytes) || gap > lastGap / 2 ||
            copyUpTo(now, cancel) != CopyEnd::Done) {
            return;
        }
        lastGap = gap;
    }
}

RotationOutcome LogRotator::copy(SharedLogFile& file, LogMutex& mutex, const std::atomic<bool>& cancel,
                                 std::int64_t sliceBytes) {
    if (!claim_.held()) {
        return RotationOutcome::CopyFailed;
    }
    namedAtOnce_ = sliceBytes != kWholeLog;
    if (namedAtOnce_) {
        // Straight into the dated name: what a copier that died left under
        // the copy's name goes, as the claim we hold says no one copies there.
        backup_.removeLeftoverCopy(file.path());
    }
    if (!openLog(file)) {
        return undo(RotationOutcome::CopyFailed);
    }
    if (const auto failed =
            openBackup(file, namedAtOnce_ ? RotationBackup::Into::DatedName : RotationBackup::Into::Copy)) {
        return undo(*failed);
    }
    const std::int64_t to = size_ - copiedTo_ > sliceBytes ? copiedTo_ + sliceBytes : size_;
    if (!volumeHasRoom(files_, file.path(), to - copiedTo_)) {
        return undo(RotationOutcome::DiskFull);
    }
    // The long part, without the mutex: what is in the file up to S does not
    // change but by a truncation.
    const CopyEnd end = copyUpTo(to, &cancel);
    if (end != CopyEnd::Done) {
        return copyEnded(end);
    }
    if (to < size_) {
        return done(RotationOutcome::PartlyCopied);
    }
    catchUp(mutex, kTailUnderMutexBytes, &cancel);
    if (cancel.load()) {
        return copyEnded(CopyEnd::Cancelled);
    }
    // Named before the last step, outside the mutex: should we die before
    // it, the backup is the start of the log, and the next rotation goes on
    // from its end.
    if (const auto failed = backup_.name(file.path())) {
        return undo(*failed);
    }
    return RotationOutcome::Copied;
}

RotationOutcome LogRotator::lastStep(SharedLogFile& file, LogMutex& mutex) {
    if (!backup_.isOpen() || !log_.valid()) {
        return undo(RotationOutcome::CopyFailed);
    }
    MutexOwnership held;
    WaitBudget budget(kRotationFinishWaitMs, WaitBudget::Backoff::Ignore);
    if (mutex.tryAcquire(budget, held) != LogMutex::Wait::Acquired) {
        return done(RotationOutcome::NoLastHold);  // the next rotation goes on from the backup
    }
    std::vector<unsigned char> stillThere;
    std::int64_t now = 0;
    if (!files_.fileSize(log_.get(), &now) || now < copiedTo_ ||
        !readBytesBefore(files_, log_.get(), copiedTo_, copiedEnd_.size(), stillThere) || stillThere != copiedEnd_) {
        // Emptied and written again meanwhile by a writer that keeps the
        // older rule: its backup holds what we copied.
        held.release();
        return undo(RotationOutcome::Overtaken);
    }
    const CopyEnd tail = copyUpTo(now, nullptr);
    if (tail != CopyEnd::Done) {
        held.release();
        // Still the start of the log: the next one goes on from it, unless
        // the disk is full, which wants its room back.
        return tail == CopyEnd::DiskFull ? undo(RotationOutcome::DiskFull) : done(RotationOutcome::CopyFailed);
    }
    const bool emptied = file.truncate();
    held.release();
    // Should emptying fail (a reader that maps the file), the backup is the
    // start of the log, and the next rotation takes only what follows.
    return done(emptied ? RotationOutcome::Rotated : RotationOutcome::NotEmptied);
}

RotationOutcome LogRotator::rotateUnderMutex(SharedLogFile& file, const LogMutex& mutex) {
    backup_.releaseExpiredGuards();
    if (!file.size(size_)) {
        return RotationOutcome::SizeUnknown;
    }
    if (size_ < kRotationSizeBytes) {
        return RotationOutcome::BelowLimit;
    }
    // Taken when it can be: a rotation of ours that is held up elsewhere
    // finds its copy overtaken and drops it.
    takeClaim(mutex);
    namedAtOnce_ = false;
    if (!openLog(file)) {
        return undo(RotationOutcome::CopyFailed);
    }
    if (const auto failed = openBackup(file, RotationBackup::Into::DatedName)) {
        return undo(*failed);
    }
    if (!volumeHasRoom(files_, file.path(), size_ - copiedTo_)) {
        return undo(RotationOutcome::DiskFull);
    }
    const CopyEnd end = copyUpTo(size_, nullptr);
    if (end != CopyEnd::Done) {
        return copyEnded(end);
    }
    return done(file.truncate() ? RotationOutcome::Rotated : RotationOutcome::NotEmptied);
}

RotationOutcome LogRotator::undo(RotationOutcome outcome) {
    backup_.undo();
    return done(outcome);
}

RotationOutcome LogRotator::done(RotationOutcome outcome) {
    backup_.keep();
    log_.reset();
    block_.reset();
    copiedEnd_.clear();
    namedAtOnce_ = false;
    // Last: the next holder overwrites the copy, which no handle of ours holds now.
    claim_.release();
    return outcome;
}

void LogRotator::abandon() {
    // A backup that has its name stays: at process exit the copier may have
    // died after emptying the log, and if it did not, the next rotation goes
    // on from the backup's end.
    if (backup_.named()) {
        done(RotationOutcome::CopyFailed);
    } else if (claim_.held() || backup_.isOpen()) {
        undo(RotationOutcome::CopyFailed);
    }
}

}  // namespace yarv::targets
