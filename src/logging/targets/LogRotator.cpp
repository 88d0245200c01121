#include "logging/targets/LogRotator.h"

#include "logging/targets/BackupFiles.h"
#include "logging/targets/LogTargetConstants.h"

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

RotationOutcome LogRotator::rotateIfFull(SharedLogFile& file) {
    std::int64_t size = 0;
    if (!file.size(size)) {
        return RotationOutcome::SizeUnknown;
    }
    if (size < kRotationSizeBytes) {
        return RotationOutcome::BelowLimit;
    }
    file.close();
    const std::wstring& path = file.path();
    std::wstring backup = path;
    if (!makeBackupName(backup, clock_)) {
        return RotationOutcome::Failed;
    }
    // A name already taken this second is known before 10 MiB are copied in vain.
    if (::PathFileExistsW(backup.c_str())) {
        return RotationOutcome::NameTaken;
    }
    // The copy is made under a name of its own and takes the dated name only
    // when complete, so that a process killed while copying leaves no partial
    // backup behind, only a stray copy that the next rotation removes.
    const std::wstring copy = path + kRotationCopySuffix;
    ::DeleteFileW(copy.c_str());
    const std::int64_t from = continuesLastBackup(path, size) ? backedUpTo_ : 0;
    if (!copyFileRange(path, copy, from, size, clock_)) {
        return RotationOutcome::Failed;
    }
    if (!::MoveFileW(copy.c_str(), backup.c_str())) {
        ::DeleteFileW(copy.c_str());
        return RotationOutcome::Failed;
    }
    if (!file.truncate()) {
        // Should emptying fail (a reader that maps the file), the next backup
        // takes only what follows this one, as long as the file still holds it.
        backedUpTo_ = size;
        if (!readBytesBefore(path, size, kBackupEndCheckBytes, backupEnd_, clock_)) {
            backupEnd_.clear();
        }
        return RotationOutcome::Failed;
    }
    backedUpTo_ = 0;
    backupEnd_.clear();
    return RotationOutcome::Rotated;
}

}  // namespace yarv::targets
