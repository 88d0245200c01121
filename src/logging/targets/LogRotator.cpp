#include "logging/targets/LogRotator.h"

#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/OpenSharedFile.h"
#include "logging/targets/RotationNames.h"

#include <windows.h>

#include <new>

namespace yarv::targets {

LogRotator::LogRotator(const platform::Clock& clock) : clock_(clock) {}

LogRotator::~LogRotator() { abandon(); }

platform::NamedClaim::Take LogRotator::takeClaim(SharedLogFile& file, const LogMutex& mutex) {
    copyPath_ = rotationCopyPath(file.path());
    return claim_.take(rotationClaimName(mutex.name()).c_str());
}

RotationOutcome LogRotator::begin(SharedLogFile& file, const LogMutex& mutex) {
    std::int64_t size = 0;
    return file.size(size) ? begin(file, mutex, size) : RotationOutcome::SizeUnknown;
}

RotationOutcome LogRotator::begin(SharedLogFile& file, const LogMutex& mutex, std::int64_t size) {
    guard_.releaseExpired(clock_.tickMs());
    size_ = size;
    if (size_ < kRotationSizeBytes) {
        return RotationOutcome::BelowLimit;
    }
    switch (takeClaim(file, mutex)) {
    case platform::NamedClaim::Take::Taken: return RotationOutcome::Claimed;
    case platform::NamedClaim::Take::Held: return RotationOutcome::Busy;
    case platform::NamedClaim::Take::Unavailable: break;
    }
    return RotationOutcome::ClaimUnavailable;
}

bool LogRotator::openLog(SharedLogFile& file) {
    log_.reset(openSharedFile(file.path(), GENERIC_READ, OPEN_EXISTING, clock_));
    // One block for the whole rotation: the last tail under the mutex costs
    // no allocation, nor the first touch of fresh pages.
    block_.reset(new (std::nothrow) unsigned char[kCopyBlockBytes]);
    return log_.valid() && block_ != nullptr;
}

std::optional<RotationOutcome> LogRotator::openBackup(SharedLogFile& file, Into into) {
    BackupOnDisk start;
    if (findContinuedBackup(file.path(), log_.get(), size_, start)) {
        LARGE_INTEGER end;
        end.QuadPart = start.size;
        if (!::SetFilePointerEx(start.handle.get(), end, nullptr, FILE_BEGIN) ||
            !readBytesBefore(log_.get(), start.size, kBackupEndCheckBytes, copiedEnd_)) {
            return RotationOutcome::CopyFailed;
        }
        backup_ = std::move(start.handle);
        backupPath_ = start.path;
        continuing_ = true;
        backupStart_ = start.size;
        copiedTo_ = start.size;
        return std::nullopt;
    }
    continuing_ = false;
    backupStart_ = 0;
    copiedTo_ = 0;
    copiedEnd_.clear();
    if (into == Into::DatedName) {
        return openFreeBackupName(file.path());
    }
    // Whatever a copier that died left under this name is overwritten.
    // Deletion is shared so that the copy can take its dated name while we
    // hold it; reading is shared for whoever looks at it meanwhile.
    backup_.reset(::CreateFileW(copyPath_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
    if (!backup_.valid()) {
        return RotationOutcome::CopyUnavailable;
    }
    return std::nullopt;
}

bool LogRotator::backupName(const std::wstring& logPath, unsigned number, std::wstring& name) const {
    name = logPath;
    return makeBackupName(name, clock_) && (number == 1 || numberBackupName(name, number));
}

std::optional<RotationOutcome> LogRotator::openFreeBackupName(const std::wstring& logPath) {
    for (unsigned number = 1; number <= kBackupNumberLimit; ++number) {
        std::wstring name;
        if (!backupName(logPath, number, name)) {
            return RotationOutcome::CopyFailed;
        }
        // Deletion is shared, as for the copy, so that undo() can take it away while we hold it.
        backup_.reset(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                    FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                    nullptr));
        if (backup_.valid()) {
            backupPath_ = name;
            return std::nullopt;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            return RotationOutcome::CopyFailed;
        }
    }
    return RotationOutcome::NameTaken;
}

std::optional<RotationOutcome> LogRotator::nameCopy(const std::wstring& logPath) {
    // The names tell seconds apart; a log that fills up more than once a
    // second numbers the backups of that second.
    for (unsigned number = 1; number <= kBackupNumberLimit; ++number) {
        std::wstring name;
        if (!backupName(logPath, number, name)) {
            return RotationOutcome::CopyFailed;
        }
        if (::MoveFileW(copyPath_.c_str(), name.c_str())) {
            backupPath_ = name;
            return std::nullopt;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            return RotationOutcome::CopyUnavailable;  // someone holds our copy open
        }
    }
    return RotationOutcome::NameTaken;
}

CopyEnd LogRotator::copyUpTo(std::int64_t to, const std::atomic<bool>* cancel) {
    if (to <= copiedTo_) {
        return CopyEnd::Done;
    }
    return copyRangeInto(log_.get(), backup_.get(), copiedTo_, to, CopyBlock{block_.get(), kCopyBlockBytes}, copiedTo_,
                         copiedEnd_, cancel);
}

RotationOutcome LogRotator::copyEnded(CopyEnd end) {
    if (end == CopyEnd::DiskFull) {
        return undo(RotationOutcome::DiskFull);  // the room it took goes back
    }
    // A backup that has its name (a slice's, from the start; one that goes
    // on) keeps what it holds: the start of the log, which the next
    // rotation goes on from. An unnamed copy goes.
    return namedAtOnce_ || continuing_ ? done(RotationOutcome::CopyFailed) : undo(RotationOutcome::CopyFailed);
}

bool LogRotator::sizeUnderBriefHold(LogMutex& mutex, std::int64_t& size) const {
    // Read under the mutex, every byte up to the size is written and final.
    WaitBudget budget(kRotationFinishWaitMs, false);
    MutexOwnership held;
    LARGE_INTEGER bytes;
    if (mutex.tryAcquire(budget, held) != LogMutex::Wait::Acquired || !::GetFileSizeEx(log_.get(), &bytes)) {
        return false;
    }
    size = bytes.QuadPart;
    return true;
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
        ::DeleteFileW(copyPath_.c_str());
    }
    if (!openLog(file)) {
        return undo(RotationOutcome::CopyFailed);
    }
    if (const auto failed = openBackup(file, namedAtOnce_ ? Into::DatedName : Into::Copy)) {
        return undo(*failed);
    }
    const std::int64_t to = size_ - copiedTo_ > sliceBytes ? copiedTo_ + sliceBytes : size_;
    if (!volumeHasRoom(file.path(), to - copiedTo_)) {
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
    if (backupPath_.empty()) {
        if (const auto failed = nameCopy(file.path())) {
            return undo(*failed);
        }
    }
    return RotationOutcome::Copied;
}

RotationOutcome LogRotator::lastStep(SharedLogFile& file, LogMutex& mutex) {
    if (!backup_.valid() || !log_.valid()) {
        return undo(RotationOutcome::CopyFailed);
    }
    MutexOwnership held;
    WaitBudget budget(kRotationFinishWaitMs, false);
    if (mutex.tryAcquire(budget, held) != LogMutex::Wait::Acquired) {
        return done(RotationOutcome::NoLastHold);  // the next rotation goes on from the backup
    }
    std::vector<unsigned char> stillThere;
    LARGE_INTEGER now;
    if (!::GetFileSizeEx(log_.get(), &now) || now.QuadPart < copiedTo_ ||
        !readBytesBefore(log_.get(), copiedTo_, copiedEnd_.size(), stillThere) || stillThere != copiedEnd_) {
        // Emptied and written again meanwhile by a writer that keeps the
        // older rule: its backup holds what we copied.
        held.release();
        return undo(RotationOutcome::Overtaken);
    }
    const CopyEnd tail = copyUpTo(now.QuadPart, nullptr);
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
    guard_.releaseExpired(clock_.tickMs());
    if (!file.size(size_)) {
        return RotationOutcome::SizeUnknown;
    }
    if (size_ < kRotationSizeBytes) {
        return RotationOutcome::BelowLimit;
    }
    // Taken when it can be: a rotation of ours that is held up elsewhere
    // finds its copy overtaken and drops it.
    takeClaim(file, mutex);
    namedAtOnce_ = false;
    if (!openLog(file)) {
        return undo(RotationOutcome::CopyFailed);
    }
    if (const auto failed = openBackup(file, Into::DatedName)) {
        return undo(*failed);
    }
    if (!volumeHasRoom(file.path(), size_ - copiedTo_)) {
        return undo(RotationOutcome::DiskFull);
    }
    const CopyEnd end = copyUpTo(size_, nullptr);
    if (end != CopyEnd::Done) {
        return copyEnded(end);
    }
    return done(file.truncate() ? RotationOutcome::Rotated : RotationOutcome::NotEmptied);
}

RotationOutcome LogRotator::undo(RotationOutcome outcome) {
    if (backup_.valid()) {
        if (continuing_) {
            LARGE_INTEGER start;
            start.QuadPart = backupStart_;
            ::SetFilePointerEx(backup_.get(), start, nullptr, FILE_BEGIN);
            ::SetEndOfFile(backup_.get());
        } else {
            ::DeleteFileW(backupPath_.empty() ? copyPath_.c_str() : backupPath_.c_str());
            backupPath_.clear();
        }
    }
    return done(outcome);
}

RotationOutcome LogRotator::done(RotationOutcome outcome) {
    // Held a while beyond the rotation, so that a writer of the older rule
    // rotating within the same second cannot copy over it; opened before
    // our own handle goes, so that there is no moment without either.
    if (backup_.valid() && !backupPath_.empty()) {
        guard_.hold(backupPath_, clock_.tickMs());
    }
    backup_.reset();
    log_.reset();
    block_.reset();
    copiedEnd_.clear();
    backupPath_.clear();
    continuing_ = false;
    namedAtOnce_ = false;
    // Last: the next holder overwrites the copy, which no handle of ours holds now.
    claim_.release();
    return outcome;
}

void LogRotator::abandon() {
    // A backup that has its name stays: at process exit the copier may have
    // died after emptying the log, and if it did not, the next rotation goes
    // on from the backup's end.
    if (!backupPath_.empty()) {
        done(RotationOutcome::CopyFailed);
    } else if (claim_.held() || backup_.valid()) {
        undo(RotationOutcome::CopyFailed);
    }
}

}  // namespace yarv::targets
