#include "logging/targets/RotationBackup.h"

#include "logformat/BackupName.h"
#include "logging/targets/BackupFiles.h"
#include "logging/targets/ContinuedBackup.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/RotationNames.h"

namespace yarv::targets {

std::optional<RotationOutcome> RotationBackup::open(const std::wstring& logPath, HANDLE log, std::int64_t logSize,
                                                    Into into) {
    copyPath_ = rotationCopyPath(logPath);
    BackupOnDisk start;
    platform::FileApi& files = *platform_.files;
    const ContinuedBackup found = findContinuedBackup(files, logPath, log, logSize, start);
    if (found == ContinuedBackup::HeldElsewhere) {
        return RotationOutcome::Busy;  // another rotation is writing the log's start
    }
    if (found == ContinuedBackup::Found) {
        if (!files.setFilePointer(start.handle.get(), start.size, nullptr, FILE_BEGIN)) {
            return RotationOutcome::CopyFailed;
        }
        file_ = std::move(start.handle);
        path_ = start.path;
        continuing_ = true;
        start_ = start.size;
        return std::nullopt;
    }
    continuing_ = false;
    start_ = 0;
    if (into == Into::DatedName) {
        return openFreeName(logPath);
    }
    // Whatever a copier that died left under this name is overwritten.
    // Deletion is shared so that the copy can take its dated name while we
    // hold it; reading is shared for whoever looks at it meanwhile.
    file_.reset(files, files.createFile(copyPath_.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    if (!file_.valid()) {
        return RotationOutcome::CopyUnavailable;
    }
    return std::nullopt;
}

void RotationBackup::removeLeftoverCopy(const std::wstring& logPath) {
    platform_.files->deleteFile(rotationCopyPath(logPath).c_str());
}

bool RotationBackup::datedName(const std::wstring& logPath, const SYSTEMTIME& second, unsigned number,
                               std::wstring& name) const {
    name = logPath;
    return makeBackupName(name, second, number);
}

std::optional<RotationOutcome> RotationBackup::openFreeName(const std::wstring& logPath) {
    const SYSTEMTIME second = clock_.localNow();
    for (unsigned number = 1; number <= trelm::kBackupNumberLimit; ++number) {
        std::wstring name;
        if (!datedName(logPath, second, number, name)) {
            return RotationOutcome::CopyFailed;
        }
        // Deletion is shared, as for the copy, so that undo() can take it away while we hold it.
        file_.reset(*platform_.files,
                    platform_.files->createFile(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                                FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL));
        if (file_.valid()) {
            path_ = name;
            return std::nullopt;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            return RotationOutcome::CopyFailed;
        }
    }
    return RotationOutcome::NameTaken;
}

std::optional<RotationOutcome> RotationBackup::name(const std::wstring& logPath) {
    if (named()) {
        return std::nullopt;
    }
    // The names tell seconds apart; a log that fills up more than once a
    // second numbers the backups of that second.
    const SYSTEMTIME second = clock_.localNow();
    for (unsigned number = 1; number <= trelm::kBackupNumberLimit; ++number) {
        std::wstring name;
        if (!datedName(logPath, second, number, name)) {
            return RotationOutcome::CopyFailed;
        }
        if (platform_.files->moveFile(copyPath_.c_str(), name.c_str())) {
            path_ = name;
            return std::nullopt;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            return RotationOutcome::CopyUnavailable;  // someone holds our copy open
        }
    }
    return RotationOutcome::NameTaken;
}

void RotationBackup::undo() {
    if (file_.valid()) {
        if (continuing_) {
            platform_.files->setFilePointer(file_.get(), start_, nullptr, FILE_BEGIN);
            platform_.files->setEndOfFile(file_.get());
        } else {
            platform_.files->deleteFile(named() ? path_.c_str() : copyPath_.c_str());
            path_.clear();
        }
    }
    keep();
}

void RotationBackup::keep() {
    // Held a while beyond the rotation, so that a writer of the older rule
    // rotating within the same second cannot copy over it; opened before
    // our own handle goes, so that there is no moment without either.
    if (file_.valid() && named()) {
        guard_.hold(path_, clock_.tickMs());
    }
    file_.reset();
    path_.clear();
    continuing_ = false;
    start_ = 0;
}

}  // namespace yarv::targets
