#include "logging/targets/SharedLogFile.h"

#include "logging/targets/BackupFiles.h"
#include "logging/targets/LogInBackups.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/OpenSharedFile.h"
#include "logging/targets/PathText.h"
#include "logging/targets/TempFolder.h"
#include "logformat/LogFormat.h"

#include <shlobj.h>
#include <shlwapi.h>

namespace yarv::targets {

using platform::FileHandle;

namespace {

// Written through, and read where a line may have been left open (the
// writers share reading and writing, so reading costs no one an open).
constexpr DWORD kLogAccess = GENERIC_READ | GENERIC_WRITE;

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

bool SharedLogFile::open(bool mutexHeld) {
    if (handle_.valid()) {
        return true;
    }
    lineEndAt_ = kUnknownEnd;
    return openInto(handle_, mutexHeld);
}

bool SharedLogFile::openInto(FileHandle& handle, bool mutexHeld) {
    if (mutexHeld && holdsForeignContent()) {
        handle.reset();
        moveAside();
    }
    handle.reset(*platform_.files, openSharedFile(path_, kLogAccess, OPEN_EXISTING, platform_));
    if (!handle.valid() && ::GetLastError() == ERROR_ACCESS_DENIED && mutexHeld && moveReadOnlyAside()) {
        handle.reset(*platform_.files, openSharedFile(path_, kLogAccess, OPEN_EXISTING, platform_));
    }
    if (!handle.valid()) {
        // Only a missing file is created: one that exists but is busy is not ours to replace.
        if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
            return false;
        }
        handle.reset(*platform_.files, openSharedFile(path_, kLogAccess, CREATE_NEW, platform_));
        if (!handle.valid() && ::GetLastError() == ERROR_FILE_EXISTS) {
            // Another process created it between our two calls.
            handle.reset(*platform_.files, openSharedFile(path_, kLogAccess, OPEN_EXISTING, platform_));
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
    if (read == sizeof start && start[0] == trelm::kUtf16LeMark[0] && start[1] == trelm::kUtf16LeMark[1]) {
        return false;
    }
    // A log that a writer of the older rule emptied while others held it
    // open, and then wrote without the mark, is still the log: when a backup
    // already holds its start, moving it aside would keep those records twice.
    return !logStartInABackup(*platform_.files, path_, file.get());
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

bool SharedLogFile::endsInsideALine(std::int64_t end) {
    // Only bytes past the mark, on a character's boundary, can tell.
    constexpr std::int64_t kCharBytes = sizeof(wchar_t);
    if (end == lineEndAt_ || end <= static_cast<std::int64_t>(sizeof trelm::kUtf16LeMark) || end % kCharBytes != 0) {
        return false;
    }
    platform::FileApi& files = *platform_.files;
    wchar_t last = 0;
    DWORD read = 0;
    const bool known = files.setFilePointer(handle_.get(), end - kCharBytes, nullptr, FILE_BEGIN) &&
                       files.readFile(handle_.get(), &last, sizeof last, &read) && read == sizeof last;
    files.setFilePointer(handle_.get(), 0, nullptr, FILE_END);
    return known && last != trelm::kWideLineEnd.text[1];
}

void SharedLogFile::blankTornPart(std::int64_t from, DWORD bytes) {
    // The part a full disk let through could not be cut off (the file is
    // mapped): written over in place, which takes no room, as a line of
    // blanks, so that no record is glued to it and none shows twice.
    const std::size_t chars = bytes / sizeof(wchar_t);
    if (chars == 0) {
        return;
    }
    std::wstring blanks(chars, L' ');
    const std::size_t endChars = sizeof trelm::kLineEnd - 1;
    if (chars >= endChars) {
        blanks.replace(chars - endChars, endChars, trelm::kWideLineEnd.text, endChars);
    }
    platform::FileApi& files = *platform_.files;
    DWORD written = 0;
    files.setFilePointer(handle_.get(), from, nullptr, FILE_BEGIN);
    files.writeFile(handle_.get(), blanks.data(), static_cast<DWORD>(chars * sizeof(wchar_t)), &written);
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
    // Another writer may have left the log inside a line (a write a full
    // disk cut short, a line typed without its end): our records start on a
    // line of their own, or the first would be glued to that piece.
    std::wstring startsALine;
    if (endsInsideALine(end)) {
        startsALine.assign(trelm::kWideLineEnd.text, sizeof trelm::kLineEnd - 1);
        startsALine.append(text, chars);
        text = startsALine.data();
        chars = startsALine.size();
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
        lineEndAt_ = kUnknownEnd;
        if (written != 0 && (!files.setFilePointer(handle_.get(), end, nullptr, FILE_BEGIN) ||
                             !files.setEndOfFile(handle_.get()))) {
            blankTornPart(end, written);
        }
        return written != 0 || error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? Append::DiskFull
                                                                                          : Append::Failed;
    }
    lineEndAt_ = end + bytes;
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
