#include "logging/targets/LogRotator.h"

#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/OpenSharedFile.h"

#include <windows.h>

#include <new>

namespace yarv::targets {

LogRotator::LogRotator(const platform::Clock& clock) : clock_(clock) {}

LogRotator::~LogRotator() { abandon(); }

platform::NamedClaim::Take LogRotator::takeClaim(SharedLogFile& file, const LogMutex& mutex) {
    copyPath_ = file.path() + kRotationCopySuffix;
    return claim_.take((mutex.name() + kRotationCopySuffix).c_str());
}

RotationOutcome LogRotator::begin(SharedLogFile& file, const LogMutex& mutex) {
    if (!file.size(size_)) {
        return RotationOutcome::SizeUnknown;
    }
    if (size_ < kRotationSizeBytes) {
        return RotationOutcome::BelowLimit;
    }
    switch (takeClaim(file, mutex)) {
    case platform::NamedClaim::Take::Taken: return RotationOutcome::Started;
    case platform::NamedClaim::Take::Held: return RotationOutcome::Busy;
    case platform::NamedClaim::Take::Unavailable: break;
    }
    return RotationOutcome::CopyUnavailable;
}

bool LogRotator::openLog(SharedLogFile& file) {
    log_.reset(openSharedFile(file.path(), GENERIC_READ, OPEN_EXISTING, clock_));
    // One block for the whole rotation: the last tail under the mutex costs
    // no allocation, nor the first touch of fresh pages.
    block_.reset(new (std::nothrow) unsigned char[kCopyBlockBytes]);
    return log_.valid() && block_ != nullptr;
}

RotationOutcome LogRotator::openBackup(SharedLogFile& file, Into into) {
    BackupOnDisk last;
    if (lastWrittenBackup(file.path(), last)) {
        // Not shared for writing: a writer of the older rule that is copying
        // into it (its copy shares nothing) keeps us out, and we keep it out.
        platform::UniqueHandle existing(::CreateFileW(last.path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (existing.valid() && logBeginsWith(log_.get(), size_, existing.get(), last.size)) {
            LARGE_INTEGER end;
            end.QuadPart = last.size;
            if (!::SetFilePointerEx(existing.get(), end, nullptr, FILE_BEGIN) ||
                !readBytesBefore(log_.get(), last.size, kBackupEndCheckBytes, copyEnd_)) {
                return RotationOutcome::CopyFailed;
            }
            backup_ = std::move(existing);
            backupPath_ = last.path;
            continuing_ = true;
            backupStart_ = last.size;
            copiedTo_ = last.size;
            return RotationOutcome::Started;
        }
    }
    continuing_ = false;
    backupStart_ = 0;
    copiedTo_ = 0;
    copyEnd_.clear();
    if (into == Into::DatedName) {
        return openFreeBackupName(file.path());
    }
    // Whatever a copier that died left under this name is overwritten.
    // Deletion is shared so that the copy can take its dated name while we
    // hold it; reading is shared for whoever looks at it meanwhile.
    backup_.reset(::CreateFileW(copyPath_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr));
    return backup_.valid() ? RotationOutcome::Started : RotationOutcome::CopyUnavailable;
}

bool LogRotator::backupName(const std::wstring& datedName, unsigned number, std::wstring& name) const {
    name = datedName;
    return number == 1 || numberBackupName(name, number);
}

// The clock is read once per search: a second that ends during it would
// otherwise give a number of the old second to the new one ("06 (9)" before
// "06"), and backups would no longer sort in the order they were made.
bool LogRotator::datedName(const std::wstring& logPath, std::wstring& name) const {
    name = logPath;
    return makeBackupName(name, clock_);
}

RotationOutcome LogRotator::openFreeBackupName(const std::wstring& logPath) {
    std::wstring dated;
    if (!datedName(logPath, dated)) {
        return RotationOutcome::CopyFailed;
    }
    for (unsigned number = 1; number <= kBackupNumberLimit; ++number) {
        std::wstring name;
        if (!backupName(dated, number, name)) {
            return RotationOutcome::CopyFailed;
        }
        backup_.reset(::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (backup_.valid()) {
            backupPath_ = name;
            return RotationOutcome::Started;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            return RotationOutcome::CopyFailed;
        }
    }
    return RotationOutcome::NameTaken;
}

RotationOutcome LogRotator::nameCopy(const std::wstring& logPath) {
    // The names tell seconds apart; a log that fills up more than once a
    // second numbers the backups of that second.
    std::wstring dated;
    if (!datedName(logPath, dated)) {
        return RotationOutcome::CopyFailed;
    }
    for (unsigned number = 1; number <= kBackupNumberLimit; ++number) {
        std::wstring name;
        if (!backupName(dated, number, name)) {
            return RotationOutcome::CopyFailed;
        }
        if (::MoveFileW(copyPath_.c_str(), name.c_str())) {
            backupPath_ = name;
            return RotationOutcome::Started;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            return RotationOutcome::CopyUnavailable;  // someone holds our copy open
        }
    }
    return RotationOutcome::NameTaken;
}

bool LogRotator::copyUpTo(std::int64_t to, const std::atomic<bool>* cancel) {
    if (to <= copiedTo_) {
        return true;
    }
    return copyRangeInto(log_.get(), backup_.get(), copiedTo_, to, CopyBlock{block_.get(), kCopyBlockBytes}, copiedTo_,
                         copyEnd_, cancel);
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
        if (gap <= static_cast<std::int64_t>(leaveBytes) || gap > lastGap / 2 || !copyUpTo(now, cancel)) {
            return;
        }
        lastGap = gap;
    }
}

RotationOutcome LogRotator::copy(SharedLogFile& file, LogMutex& mutex, const std::atomic<bool>& cancel) {
    if (!claim_.held()) {
        return RotationOutcome::CopyFailed;
    }
    if (!openLog(file)) {
        return undo(RotationOutcome::CopyFailed);
    }
    const RotationOutcome opened = openBackup(file, Into::Copy);
    if (opened != RotationOutcome::Started) {
        return undo(opened);
    }
    // The long part, without the mutex: what is in the file up to S does not
    // change but by a truncation.
    if (!copyUpTo(size_, &cancel)) {
        return undo(RotationOutcome::CopyFailed);
    }
    catchUp(mutex, kTailUnderMutexBytes, &cancel);
    if (cancel.load()) {
        return undo(RotationOutcome::CopyFailed);
    }
    // Named before the last step, outside the mutex: should we die before
    // it, the backup is the start of the log, and the next rotation goes on
    // from its end.
    if (!continuing_) {
        const RotationOutcome named = nameCopy(file.path());
        if (named != RotationOutcome::Started) {
            return undo(named);
        }
    }
    return RotationOutcome::Started;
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
        !readBytesBefore(log_.get(), copiedTo_, copyEnd_.size(), stillThere) || stillThere != copyEnd_) {
        // Emptied and written again meanwhile by a writer that keeps the
        // older rule: its backup holds what we copied.
        held.release();
        return undo(RotationOutcome::Overtaken);
    }
    if (!copyUpTo(now.QuadPart, nullptr)) {
        held.release();
        return done(RotationOutcome::CopyFailed);  // still the start of the log: the next one goes on from it
    }
    const bool emptied = file.truncate();
    held.release();
    // Should emptying fail (a reader that maps the file), the backup is the
    // start of the log, and the next rotation takes only what follows.
    return done(emptied ? RotationOutcome::Rotated : RotationOutcome::NotEmptied);
}

RotationOutcome LogRotator::rotate(SharedLogFile& file, LogMutex& mutex, const std::atomic<bool>& cancel) {
    const RotationOutcome copied = copy(file, mutex, cancel);
    return copied == RotationOutcome::Started ? lastStep(file, mutex) : copied;
}

RotationOutcome LogRotator::rotateUnderMutex(SharedLogFile& file, const LogMutex& mutex) {
    if (!file.size(size_)) {
        return RotationOutcome::SizeUnknown;
    }
    if (size_ < kRotationSizeBytes) {
        return RotationOutcome::BelowLimit;
    }
    // Taken when it can be: a rotation of ours that is held up elsewhere
    // finds its copy overtaken and drops it.
    takeClaim(file, mutex);
    if (!openLog(file)) {
        return undo(RotationOutcome::CopyFailed);
    }
    const RotationOutcome opened = openBackup(file, Into::DatedName);
    if (opened != RotationOutcome::Started) {
        return undo(opened);
    }
    if (!copyUpTo(size_, nullptr)) {
        return undo(RotationOutcome::CopyFailed);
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
        }
    }
    return done(outcome);
}

RotationOutcome LogRotator::done(RotationOutcome outcome) {
    backup_.reset();
    log_.reset();
    block_.reset();
    copyEnd_.clear();
    backupPath_.clear();
    continuing_ = false;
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
