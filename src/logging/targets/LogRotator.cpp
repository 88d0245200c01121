#include "logging/targets/LogRotator.h"

#include "logging/targets/LogInBackups.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/OpenSharedFile.h"
#include "logging/targets/RotationNames.h"

#include <windows.h>

#include <algorithm>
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
    case platform::NamedClaim::Take::Taken:
        started_ = true;
        withoutClaim_ = false;
        return RotationOutcome::Claimed;
    case platform::NamedClaim::Take::Held: return RotationOutcome::Busy;
    case platform::NamedClaim::Take::Unavailable: break;
    }
    return RotationOutcome::ClaimUnavailable;
}

RotationOutcome LogRotator::beginWithoutClaim(const LogMutex& mutex, std::int64_t size) {
    backup_.releaseExpiredGuards();
    size_ = size;
    if (size_ < kRotationSizeBytes) {
        return RotationOutcome::BelowLimit;
    }
    // Taken when it can be, so that the rotations that wait for it wait for this one.
    takeClaim(mutex);
    started_ = true;
    withoutClaim_ = true;
    return RotationOutcome::Claimed;
}

bool LogRotator::openLog(SharedLogFile& file) {
    log_.reset(files_, openSharedFile(file.path(), GENERIC_READ, OPEN_EXISTING, platform_));
    // One block for the whole rotation: the last tail under the mutex costs
    // no allocation, nor the first touch of fresh pages.
    block_.reset(new (std::nothrow) unsigned char[kCopyBlockBytes]);
    return log_.valid() && block_ != nullptr;
}

CopyEnd LogRotator::copyUpTo(std::int64_t to, const std::atomic<bool>* cancel) {
    if (to <= copiedTo_) {
        return CopyEnd::Done;
    }
    return copyRangeInto(files_, log_.get(), backup_.handle(), copiedTo_, to, CopyBlock{block_.get(), kCopyBlockBytes},
                         copiedTo_, copiedEnd_, cancel);
}

RotationOutcome LogRotator::copyEnded(CopyEnd end) {
    // A copy has no name before its last step: it goes, and the room it took with it.
    return undo(end == CopyEnd::DiskFull ? RotationOutcome::DiskFull : RotationOutcome::CopyFailed);
}

bool LogRotator::sizeUnderBriefHold(LogMutex& mutex, std::int64_t& size) const {
    // Read under the mutex, every byte up to the size is written and final.
    WaitBudget budget(kRotationFinishWaitMs, WaitBudget::Backoff::Ignore);
    MutexOwnership held;
    return mutex.tryAcquire(budget, held) == LogMutex::Wait::Acquired && files_.fileSize(log_.get(), &size);
}

CopyEnd LogRotator::catchUp(LogMutex& mutex, std::size_t leaveBytes, const std::atomic<bool>* cancel) {
    std::int64_t lastGap = INT64_MAX;
    for (unsigned round = 0; round < kCatchUpRounds; ++round) {
        std::int64_t now = 0;
        if (!sizeUnderBriefHold(mutex, now) || now < copiedTo_) {
            return CopyEnd::Done;  // the last step finds out what changed
        }
        const std::int64_t gap = now - copiedTo_;
        // A gap that no longer halves means writers append about as fast as
        // we copy, each brief hold's wait included: more rounds would only
        // make the log grow meanwhile, and the last hold takes the rest.
        if (gap <= static_cast<std::int64_t>(leaveBytes) || gap > lastGap / 2) {
            return CopyEnd::Done;
        }
        // A round that met a full disk may have left part of a block in the
        // copy, past what it counts as copied: the copy is undone, never
        // named or gone on with from there.
        const CopyEnd end = copyUpTo(now, cancel);
        if (end != CopyEnd::Done) {
            return end;
        }
        lastGap = gap;
    }
    return CopyEnd::Done;
}

std::int64_t LogRotator::lineEndBefore(std::int64_t bound) const {
    const auto search = static_cast<std::int64_t>(kSliceLineEndSearchBytes);
    const std::int64_t end = lastLineEndIn(files_, log_.get(), bound - search > from_ ? bound - search : from_, bound);
    return end > from_ ? end : bound;  // a line longer than the search: cut where the bound is
}

bool LogRotator::stillTheLogs() const {
    std::int64_t now = 0;
    std::vector<unsigned char> start;
    std::vector<unsigned char> end;
    return files_.fileSize(log_.get(), &now) && now >= copiedTo_ &&
           readBytesAt(files_, log_.get(), 0, logStart_.size(), start) && start == logStart_ &&
           readBytesBefore(files_, log_.get(), copiedTo_, copiedEnd_.size(), end) && end == copiedEnd_;
}

bool LogRotator::stillOurs(const std::wstring& logPath) const {
    // A log that could not be emptied after a backup another rotation named
    // meanwhile still begins with what we copied: that backup holds it.
    return stillTheLogs() && !backupNamedSince(files_, logPath, backupsSeen_, copyStart_, from_ == 0);
}

RotationOutcome LogRotator::copy(SharedLogFile& file, LogMutex& mutex, const std::atomic<bool>& cancel,
                                 std::int64_t sliceBytes) {
    if (!started_) {
        return RotationOutcome::CopyFailed;
    }
    if (cancel.load()) {
        // The target is ending: not a byte read for a copy that stops at its first block.
        return copyEnded(CopyEnd::Cancelled);
    }
    if (!openLog(file)) {
        return undo(RotationOutcome::CopyFailed);
    }
    LogInBackups inBackups;
    findLogInBackups(files_, file.path(), log_.get(), size_, inBackups);
    if (inBackups.unreadable && !withoutClaim_) {
        return undo(RotationOutcome::BackupHeld);
    }
    from_ = inBackups.end;
    if (from_ > 0) {
        // A backup that ends inside a line (a slice cut by an earlier
        // version): the next one begins with the whole line.
        from_ = lineStartAtOrBefore(files_, log_.get(), from_);
    }
    copiedTo_ = from_;
    logStart_ = inBackups.start;
    copiedEnd_.clear();
    if (from_ > 0 && !readBytesBefore(files_, log_.get(), from_, kBackupEndCheckBytes, copiedEnd_)) {
        return undo(RotationOutcome::CopyFailed);
    }
    backupsSeen_ = std::move(inBackups.lookedAt);
    copyStart_.clear();
    if (from_ >= size_) {
        return RotationOutcome::Copied;  // all of it is in backups: the last step empties it
    }
    if (!readBytesAt(files_, log_.get(), from_,
                     static_cast<std::size_t>(std::min<std::int64_t>(size_ - from_, kBackupEndCheckBytes)), copyStart_)) {
        return undo(RotationOutcome::CopyFailed);
    }
    const bool slice = size_ - from_ > sliceBytes;
    const std::int64_t to = slice ? lineEndBefore(from_ + sliceBytes) : size_;
    if (!volumeHasRoom(files_, file.path(), to - from_)) {
        return undo(RotationOutcome::DiskFull);
    }
    if (const auto failed = backup_.open(file.path(), from_)) {
        return undo(*failed);
    }
    // The long part, without the mutex: what is in the file up to S does not
    // change but by a truncation, which the last step finds out.
    const CopyEnd end = copyUpTo(to, &cancel);
    if (end != CopyEnd::Done) {
        return copyEnded(end);
    }
    // The log's start as the copy holds it (the copy goes on at its end).
    if (logStart_.empty() && (!readBytesAt(files_, backup_.handle(), 0, kBackupEndCheckBytes, logStart_) ||
                              !files_.setFilePointer(backup_.handle(), 0, nullptr, FILE_END))) {
        return undo(RotationOutcome::CopyFailed);
    }
    if (slice) {
        // Proven and named at once, under a brief hold: the next rotation, in
        // any process, goes on from its end.
        MutexOwnership held;
        WaitBudget budget(kRotationFinishWaitMs, WaitBudget::Backoff::Ignore);
        if (mutex.tryAcquire(budget, held) != LogMutex::Wait::Acquired) {
            return undo(RotationOutcome::NoLastHold);
        }
        if (!stillOurs(file.path())) {
            return undo(RotationOutcome::Overtaken);
        }
        if (const auto failed = nameAndKeep(file)) {
            return undo(*failed);
        }
        return done(RotationOutcome::PartlyCopied);
    }
    const CopyEnd caughtUp = catchUp(mutex, kTailUnderMutexBytes, &cancel);
    if (caughtUp != CopyEnd::Done) {
        return copyEnded(caughtUp);
    }
    if (cancel.load()) {
        return copyEnded(CopyEnd::Cancelled);
    }
    return RotationOutcome::Copied;
}

std::optional<RotationOutcome> LogRotator::nameAndKeep(SharedLogFile& file) {
    if (!backup_.isOpen()) {
        return std::nullopt;
    }
    if (const auto failed = backup_.name(file.path())) {
        return failed;
    }
    backup_.keep();
    return std::nullopt;
}

RotationOutcome LogRotator::lastStep(SharedLogFile& file, LogMutex& mutex) {
    if (!started_ || !log_.valid()) {
        return undo(RotationOutcome::CopyFailed);
    }
    MutexOwnership held;
    WaitBudget budget(kRotationFinishWaitMs, WaitBudget::Backoff::Ignore);
    if (mutex.tryAcquire(budget, held) != LogMutex::Wait::Acquired) {
        return undo(RotationOutcome::NoLastHold);  // the next rotation makes the copy again
    }
    if (!stillOurs(file.path())) {
        // Emptied and written again meanwhile, by a writer of the older rule
        // or by a rotation of ours that did not wait: its backup holds what we copied.
        return undo(RotationOutcome::Overtaken);
    }
    std::int64_t now = 0;
    if (!files_.fileSize(log_.get(), &now)) {
        return undo(RotationOutcome::CopyFailed);
    }
    if (now - copiedTo_ > kLastStepTailBytes) {
        // More came since than is copied under the mutex: what is copied is
        // kept, proven; the next rotation, soon, takes the rest.
        if (const auto failed = nameAndKeep(file)) {
            return undo(*failed);
        }
        return done(RotationOutcome::PartlyCopied);
    }
    if (now > copiedTo_) {
        if (!backup_.isOpen()) {
            if (const auto failed = backup_.open(file.path(), copiedTo_)) {
                return undo(*failed);
            }
        }
        const CopyEnd tail = copyUpTo(now, nullptr);
        if (tail != CopyEnd::Done) {
            return copyEnded(tail);
        }
    }
    if (const auto failed = nameAndKeep(file)) {
        return undo(*failed);
    }
    const bool emptied = file.truncate();
    held.release();
    // Should emptying fail (a reader that maps the file), the backups hold
    // the log's start, and the next rotation takes only what follows.
    return done(emptied ? RotationOutcome::Rotated : RotationOutcome::NotEmptied);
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
    logStart_.clear();
    copyStart_.clear();
    backupsSeen_.clear();
    started_ = false;
    // Last: the next holder may start at once.
    claim_.release();
    return outcome;
}

void LogRotator::abandon() {
    // A copy that has no name goes; a backup that has one was proven and is kept already.
    if (started_ || claim_.held() || backup_.isOpen()) {
        undo(RotationOutcome::CopyFailed);
    }
}

}  // namespace yarv::targets
