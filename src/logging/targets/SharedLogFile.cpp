#include "logging/targets/SharedLogFile.h"

#include "logging/targets/BackupFiles.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/OpenSharedFile.h"
#include "logging/targets/PathText.h"
#include "logging/targets/TempFolder.h"

#include <shlobj.h>
#include <shlwapi.h>

namespace yarv::targets {

using platform::FileHandle;

namespace {

// Writes the byte-order mark at the end of `file` when the file is empty:
// the one place that writes it into the log.
void writeMarkIfEmpty(platform::FileApi& files, HANDLE file) {
    std::int64_t end = 0;
    if (files.setFilePointer(file, 0, &end, FILE_END) && end == 0) {
        DWORD written = 0;
        files.writeFile(file, trelm::kUtf16LeMark, sizeof trelm::kUtf16LeMark, &written);
    }
}

}  // namespace

SharedLogFile::SharedLogFile(const platform::Platform& platform) : platform_(platform), keptAside_(*platform.files) {}

bool SharedLogFile::place(const std::wstring& folder, const std::wstring& bareName) {
    std::wstring base = folder;
    if (base.empty()) {
        PathBuffer temp;
        // Without its folder the name alone would be a file in whatever
        // folder the host happens to be in: no log rather than that.
        if (!tempFolderPath(temp)) {
            return false;
        }
        base = temp;
    }
    if (!base.empty() && !platform_.files->pathExists(base.c_str())) {
        ::SHCreateDirectoryExW(nullptr, base.c_str(), nullptr);
    }
    PathBuffer path;
    if (::PathIsFileSpecW(bareName.c_str()) == FALSE || !copyToPathBuffer(base, path) ||
        !appendToPath(path, bareName.c_str())) {
        return false;
    }
    path_ = path;
    handle_.reset();
    return true;
}

bool SharedLogFile::open(bool mutexHeld) { return handle_.valid() || openInto(handle_, mutexHeld); }

bool SharedLogFile::openInto(FileHandle& handle, bool mutexHeld) {
    if (mutexHeld && holdsForeignContent()) {
        handle.reset();
        moveAside();
    }
    handle.reset(*platform_.files, openSharedFile(path_, GENERIC_WRITE, OPEN_EXISTING, platform_));
    if (!handle.valid() && ::GetLastError() == ERROR_ACCESS_DENIED && mutexHeld && moveReadOnlyAside()) {
        handle.reset(*platform_.files, openSharedFile(path_, GENERIC_WRITE, OPEN_EXISTING, platform_));
    }
    if (!handle.valid()) {
        // Only a missing file is created: one that exists but is busy is not ours to replace.
        if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
            return false;
        }
        handle.reset(*platform_.files, openSharedFile(path_, GENERIC_WRITE, CREATE_NEW, platform_));
        if (!handle.valid() && ::GetLastError() == ERROR_FILE_EXISTS) {
            // Another process created it between our two calls.
            handle.reset(*platform_.files, openSharedFile(path_, GENERIC_WRITE, OPEN_EXISTING, platform_));
        }
        if (!handle.valid()) {
            return false;
        }
    }
    if (mutexHeld) {
        writeMarkIfEmpty(*platform_.files, handle.get());
    }
    return true;
}

bool SharedLogFile::holdsForeignContent() const {
    // Shared for reading and writing, so that a peer opening its log
    // meanwhile is not turned away. A file that another writer holds can
    // still not be moved aside afterwards: no writer shares deletion.
    FileHandle file(*platform_.files, openSharedFile(path_, GENERIC_READ, OPEN_EXISTING, platform_));
    if (!file.valid()) {
        return false;
    }
    unsigned char start[2] = {0, 0};
    DWORD read = 0;
    platform_.files->readFile(file.get(), start, sizeof start, &read);
    if (read == 0) {
        return false;  // a new log, whose mark its first writer writes
    }
    // Only the little-endian mark: our lines appended to a big-endian file would corrupt it.
    return read != sizeof start || start[0] != trelm::kUtf16LeMark[0] || start[1] != trelm::kUtf16LeMark[1];
}

bool SharedLogFile::moveAside(std::wstring* movedTo) {
    std::wstring backup = path_;
    const SYSTEMTIME second = platform_.clock->localNow();
    if (!makeBackupName(backup, second, 1) || path_.empty() || platform_.files->pathExists(backup.c_str())) {
        return false;
    }
    // Fails while any other handle is open on the file, since none shares deletion.
    if (!platform_.files->moveFile(path_.c_str(), backup.c_str())) {
        return false;
    }
    // Still under the mutex: no writer of the older rule can rotate before it is held.
    keptAside_.hold(backup, platform_.clock->tickMs(), second);
    movedAside_ = true;
    if (movedTo != nullptr) {
        movedTo->swap(backup);
    }
    return true;
}

bool SharedLogFile::moveReadOnlyAside() {
    // Windows writes no read-only file, nor does any writer of the log: a log
    // made read-only (by a user, a tool, a copy) would be no log at all. It
    // is kept whole, as it is, under a backup's name, and a new log begun.
    const DWORD attributes = platform_.files->fileAttributes(path_.c_str());
    std::wstring keptAs;
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        (attributes & FILE_ATTRIBUTE_READONLY) == 0 || !moveAside(&keptAs)) {
        return false;
    }
    readOnlyKeptAs_ = ::PathFindFileNameW(keptAs.c_str());
    return true;
}

bool SharedLogFile::takeReadOnlyKeptAs(std::wstring& bareName) {
    if (readOnlyKeptAs_.empty()) {
        return false;
    }
    bareName.swap(readOnlyKeptAs_);
    readOnlyKeptAs_.clear();
    return true;
}

SharedLogFile::Append SharedLogFile::append(const wchar_t* text, std::size_t chars) {
    platform::FileApi& files = *platform_.files;
    std::int64_t end = 0;
    if (!handle_.valid() || !files.setFilePointer(handle_.get(), 0, &end, FILE_END)) {
        handle_.reset();
        return Append::Failed;
    }
    if (end == 0) {
        writeMarkIfEmpty(files, handle_.get());
        files.setFilePointer(handle_.get(), 0, &end, FILE_END);
    }
    DWORD written = 0;
    const DWORD bytes = static_cast<DWORD>(chars * sizeof(wchar_t));
    const BOOL wrote = files.writeFile(handle_.get(), text, bytes, &written);
    const DWORD error = wrote ? ERROR_SUCCESS : ::GetLastError();
    if (!wrote && error == ERROR_INVALID_HANDLE) {
        handle_.reset();
        return Append::Failed;
    }
    if (written != bytes) {
        // A full disk takes only part of the text (and may say it took it
        // all): the part is cut off again.
        files.setFilePointer(handle_.get(), end, nullptr, FILE_BEGIN);
        files.setEndOfFile(handle_.get());
        return written != 0 || error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? Append::DiskFull
                                                                                          : Append::Failed;
    }
    return Append::Written;
}

bool SharedLogFile::size(std::int64_t& bytes) const {
    if (handle_.valid()) {
        return platform_.files->fileSize(handle_.get(), &bytes) != FALSE;
    }
    FileHandle file(*platform_.files, openSharedFile(path_, GENERIC_READ, OPEN_EXISTING, platform_));
    return file.valid() && platform_.files->fileSize(file.get(), &bytes) != FALSE;
}

bool SharedLogFile::truncate() {
    // Our own handle stays, as every other writer's does: each write seeks to
    // the end first. Emptied through it, the file is not opened once more.
    if (handle_.valid()) {
        if (!platform_.files->setFilePointer(handle_.get(), 0, nullptr, FILE_BEGIN) ||
            !platform_.files->setEndOfFile(handle_.get())) {
            return false;
        }
        writeMarkIfEmpty(*platform_.files, handle_.get());
        return true;
    }
    FileHandle file(*platform_.files, openSharedFile(path_, GENERIC_WRITE, TRUNCATE_EXISTING, platform_));
    if (!file.valid()) {
        return false;
    }
    // The mark goes back at once, while the mutex is still held, so that the
    // log is never without it.
    writeMarkIfEmpty(*platform_.files, file.get());
    return true;
}

}  // namespace yarv::targets
