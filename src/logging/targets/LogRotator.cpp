#include "logging/targets/LogRotator.h"

#include "logging/targets/BackupFiles.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/SharedFile.h"

#include <windows.h>
#include <shlwapi.h>

namespace yarv::targets {

LogRotator::LogRotator(const platform::Clock& clock) : clock_(clock) {}

bool LogRotator::continuesLastBackup(const std::wstring& path, std::int64_t size) const {
    if (backedUpTo_ <= 0 || backedUpTo_ > size || backupEnd_.empty()) {
        return false;
    }
    std::vector<unsigned char> now;
    return readBytesBefore(path, backedUpTo_, backupEnd_.size(), now, clock_) && now == backupEnd_;
}

bool LogRotator::claim(const std::wstring& copy, RotationOutcome& refused) {
    // Deletion is shared so that the copy can take its dated name while we
    // still hold it: a claim is never seen unheld while its copier lives.
    const DWORD access = GENERIC_READ | GENERIC_WRITE | DELETE;
    claim_.reset(::CreateFileW(copy.c_str(), access, FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr));
    if (claim_.valid()) {
        return true;
    }
    refused = RotationOutcome::Failed;
    if (::GetLastError() != ERROR_FILE_EXISTS) {
        return false;
    }
    // Left by a copier that was killed: nobody holds it open any more.
    platform::UniqueHandle stale(
        ::CreateFileW(copy.c_str(), access, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!stale.valid()) {
        if (::GetLastError() == ERROR_SHARING_VIOLATION) {
            refused = RotationOutcome::Busy;
        }
        return false;
    }
    stale.reset();
    ::DeleteFileW(copy.c_str());
    claim_.reset(::CreateFileW(copy.c_str(), access, FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr));
    return claim_.valid();
}

RotationOutcome LogRotator::begin(SharedLogFile& file) {
    std::int64_t size = 0;
    if (!file.size(size)) {
        return RotationOutcome::SizeUnknown;
    }
    if (size < kRotationSizeBytes) {
        return RotationOutcome::BelowLimit;
    }
    std::wstring backup = file.path();
    if (!makeBackupName(backup, clock_)) {
        return RotationOutcome::Failed;
    }
    // A name already taken this second is known before 10 MiB are copied in vain.
    if (::PathFileExistsW(backup.c_str())) {
        return RotationOutcome::NameTaken;
    }
    // The copy is made under a name of its own and takes the dated name only
    // when complete, so that a process killed while copying leaves no partial
    // backup behind, only a claim that the next rotation takes over.
    const std::wstring copy = file.path() + kRotationCopySuffix;
    RotationOutcome refused = RotationOutcome::Failed;
    if (!claim(copy, refused)) {
        return refused;
    }
    copyPath_ = copy;
    backupPath_ = backup;
    size_ = size;
    from_ = continuesLastBackup(file.path(), size) ? backedUpTo_ : 0;
    return RotationOutcome::Started;
}

RotationOutcome LogRotator::drop(RotationOutcome outcome) {
    claim_.reset();
    log_.reset();
    ::DeleteFileW(copyPath_.c_str());
    return outcome;
}

void LogRotator::abandon() {
    if (claim_.valid()) {
        drop(RotationOutcome::Failed);
    }
}

bool LogRotator::sizeUnderBriefHold(HANDLE log, LogMutex& mutex, std::int64_t& size) const {
    // Read under the mutex, every byte up to the size is written and final.
    WaitBudget budget(kRotationFinishWaitMs, false);
    MutexOwnership held;
    LARGE_INTEGER bytes;
    if (mutex.tryAcquire(budget, held) != LogMutex::Wait::Acquired || !::GetFileSizeEx(log, &bytes)) {
        return false;
    }
    size = bytes.QuadPart;
    return true;
}

void LogRotator::catchUp(LogMutex& mutex, std::size_t leaveBytes) {
    for (unsigned round = 0; round < kCatchUpRounds; ++round) {
        std::int64_t now = 0;
        if (!sizeUnderBriefHold(log_.get(), mutex, now) || now < copiedTo_ ||
            now - copiedTo_ <= static_cast<std::int64_t>(leaveBytes) ||
            !copyRangeInto(log_.get(), claim_.get(), copiedTo_, now, false, copiedTo_, &copyEnd_)) {
            return;
        }
    }
}

bool LogRotator::copy(SharedLogFile& file, LogMutex& mutex) {
    log_.reset(openSharedFile(file.path(), GENERIC_READ, OPEN_EXISTING, clock_));
    copyEnd_.clear();
    // The long part, without the mutex: what is in the file up to S does not
    // change but by a truncation.
    if (!claim_.valid() || !log_.valid() ||
        !copyRangeInto(log_.get(), claim_.get(), from_, size_, from_ != 0, copiedTo_, &copyEnd_)) {
        drop(RotationOutcome::Failed);
        return false;
    }
    catchUp(mutex, kCatchUpBeforeLastStepBytes);
    return true;
}

RotationOutcome LogRotator::complete(SharedLogFile& file, LogMutex& mutex, MutexOwnership& held) {
    if (!claim_.valid() || !log_.valid()) {
        return drop(RotationOutcome::Failed);
    }
    // What came during the copy, caught up the same way while it is more
    // than the last hold should copy.
    catchUp(mutex, kTailUnderMutexBytes);
    WaitBudget budget(kRotationFinishWaitMs, false);
    if (mutex.tryAcquire(budget, held) != LogMutex::Wait::Acquired) {
        return drop(RotationOutcome::Failed);
    }
    std::vector<unsigned char> stillThere;
    LARGE_INTEGER now;
    if (!::GetFileSizeEx(log_.get(), &now) || now.QuadPart < copiedTo_ ||
        !readBytesBefore(log_.get(), copiedTo_, copyEnd_.size(), stillThere) || stillThere != copyEnd_) {
        // Emptied and written again meanwhile by a writer that keeps the
        // older rule: its backup holds what we copied.
        return drop(RotationOutcome::Overtaken);
    }
    // The tail that came while we copied, then the name.
    std::int64_t end = 0;
    if (!copyRangeInto(log_.get(), claim_.get(), copiedTo_, -1, false, end, nullptr) ||
        !::MoveFileW(copyPath_.c_str(), backupPath_.c_str())) {
        return drop(RotationOutcome::Failed);
    }
    claim_.reset();
    if (!file.truncate()) {
        // Should emptying fail (a reader that maps the file), the next backup
        // takes only what follows this one, as long as the file still holds it.
        backedUpTo_ = end;
        if (!readBytesBefore(log_.get(), end, kBackupEndCheckBytes, backupEnd_)) {
            backupEnd_.clear();
        }
        log_.reset();
        return RotationOutcome::Failed;
    }
    log_.reset();
    backedUpTo_ = 0;
    backupEnd_.clear();
    return RotationOutcome::Rotated;
}

RotationOutcome LogRotator::finish(SharedLogFile& file, LogMutex& mutex, MutexOwnership& held) {
    return copy(file, mutex) ? complete(file, mutex, held) : RotationOutcome::Failed;
}

}  // namespace yarv::targets
