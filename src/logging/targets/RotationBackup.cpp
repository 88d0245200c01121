#include "logging/targets/RotationBackup.h"

#include "logformat/BackupName.h"
#include "logformat/LogFormat.h"
#include "logging/targets/BackupFiles.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/RotationNames.h"

namespace yarv::targets {

bool RotationBackup::openCopy(const std::wstring& path) {
    platform::FileApi& files = *platform_.files;
    // Deletion is shared so that the copy can take its dated name while we
    // hold it, and be undone; reading is shared for whoever looks at it meanwhile.
    file_.reset(files, files.createFile(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL));
    if (file_.valid()) {
        return true;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return false;  // a folder of that name, or one we may not write
    }
    // A copy a copier that died left: ours once nobody holds it, emptied.
    file_.reset(files, files.createFile(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL));
    if (!file_.valid() || !files.setFilePointer(file_.get(), 0, nullptr, FILE_BEGIN) ||
        !files.setEndOfFile(file_.get())) {
        file_.reset();
        return false;
    }
    // Shared again as a copy of ours is, for whoever looks at it meanwhile.
    file_.reset();
    file_.reset(files, files.createFile(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                        FILE_SHARE_READ | FILE_SHARE_DELETE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    return file_.valid();
}

std::optional<RotationOutcome> RotationBackup::open(const std::wstring& logPath, std::int64_t from) {
    path_.clear();
    for (unsigned number = 1; number <= kRotationCopyNames; ++number) {
        copyPath_ = rotationCopyPath(logPath);
        if (number > 1) {
            copyPath_ += L"." + std::to_wstring(number);
        }
        if (openCopy(copyPath_)) {
            if (from == 0) {
                return std::nullopt;  // the log's own mark comes with its first bytes
            }
            DWORD written = 0;
            if (platform_.files->writeFile(file_.get(), trelm::kUtf16LeMark, sizeof trelm::kUtf16LeMark, &written) &&
                written == sizeof trelm::kUtf16LeMark) {
                return std::nullopt;
            }
            undo();
            return RotationOutcome::DiskFull;
        }
    }
    return RotationOutcome::CopyUnavailable;
}

bool RotationBackup::datedName(const std::wstring& logPath, const SYSTEMTIME& second, unsigned number,
                               std::wstring& name) const {
    name = logPath;
    return makeBackupName(name, second, number);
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
            namedIn_ = second;
            return std::nullopt;
        }
        // Taken, or going (a file deleted while someone holds it keeps its name a while).
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) {
            return RotationOutcome::CopyUnavailable;  // someone holds our copy open
        }
    }
    return RotationOutcome::NameTaken;
}

void RotationBackup::undo() {
    if (file_.valid() && !named()) {
        // Ours alone: no other name can be this copy's, and it goes when we let it go.
        platform_.files->deleteFile(copyPath_.c_str());
    }
    keep();
}

void RotationBackup::keep() {
    // Held a while beyond the rotation, so that a writer of the older rule
    // rotating within the same second cannot copy over it; opened before
    // our own handle goes, so that there is no moment without either.
    if (file_.valid() && named()) {
        guard_.hold(path_, clock_.tickMs(), namedIn_);
    }
    file_.reset();
    path_.clear();
}

}  // namespace yarv::targets
