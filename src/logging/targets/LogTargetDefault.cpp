// Placement, opening and life of the shared log file, and its named mutex.
#include "logging/targets/LogTargetDefault.h"

#include "logging/targets/PathText.h"
#include "logging/targets/SharedFile.h"
#include "logging/targets/TempFolder.h"

#include <shlobj.h>
#include <shlwapi.h>

namespace yarv {
namespace {

using platform::UniqueHandle;
using targets::PathBuffer;

bool isBareFileName(const std::wstring& name) { return ::PathIsFileSpecW(name.c_str()) != FALSE; }

}  // namespace

LogTargetDefault::LogTargetDefault() : LogTargetDefault(platform::systemClock()) {}

LogTargetDefault::LogTargetDefault(platform::Clock& clock)
    : clock_(clock), useMutex_(true), queue_(targets::kQueueBoundChars) {}

LogTargetDefault::~LogTargetDefault() {
    flushQueued();
    fileHandle_.reset();
    mutex_.reset();
}

bool LogTargetDefault::setLogFile(const std::wstring& folder, const std::wstring& bareName) {
    if (!folder.empty()) {
        filePath_ = folder;
    } else {
        PathBuffer temp;
        if (!targets::tempFolderPath(temp)) {
            // Without its folder the name alone would be a file in whatever
            // folder the host happens to be in: no log rather than that.
            enabled_ = false;
            return false;
        }
        filePath_ = temp;
    }
    if (!filePath_.empty() && !::PathIsDirectoryW(filePath_.c_str())) {
        ::SHCreateDirectoryExW(nullptr, filePath_.c_str(), nullptr);
    }
    PathBuffer path;
    if (!isBareFileName(bareName) || !targets::copyToPathBuffer(filePath_, path) ||
        !targets::appendToPath(path, bareName.c_str())) {
        enabled_ = false;
        return false;
    }
    filePath_ = path;
    fileHandle_.reset();
    fileName_ = ::PathFindFileNameW(path);
    if (isOpen_) {
        enabled_ = openLogFile(&fileHandle_);
    } else {
        UniqueHandle probe;
        enabled_ = openLogFile(&probe);
    }
    return enabled_;
}

bool LogTargetDefault::openLogFile(UniqueHandle* handle) {
    if (!isUtf16File()) {
        handle->reset();
        moveAside();
    }
    handle->reset(targets::openSharedFile(filePath_, GENERIC_WRITE, OPEN_EXISTING, clock_));
    if (handle->valid()) {
        return true;
    }
    // Only a missing file is created: one that exists but is busy is not ours to replace.
    if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
        return false;
    }
    handle->reset(targets::openSharedFile(filePath_, GENERIC_WRITE, CREATE_NEW, clock_));
    if (!handle->valid()) {
        // Another process may have created it between our two calls.
        if (::GetLastError() == ERROR_FILE_EXISTS) {
            handle->reset(targets::openSharedFile(filePath_, GENERIC_WRITE, OPEN_EXISTING, clock_));
        }
        return handle->valid();
    }
    writeMarkIfEmpty(handle->get());
    return true;
}

void LogTargetDefault::writeMarkIfEmpty(HANDLE file) {
    // Under the mutex, so that a peer's first record cannot land on the
    // mark's two bytes. Placement runs before the target holds a mutex of its
    // own; it then opens the mutex just for this. Should the mutex be busy,
    // the first writer to find the file empty writes the mark instead.
    NamedMutex placementMutex;
    NamedMutex* mutex = mutex_ ? mutex_.get() : &placementMutex;
    if (!mutex_) {
        placementMutex.create(fileName_.c_str());
    }
    if (mutex->handle() == nullptr) {
        return;
    }
    const DWORD result = ::WaitForSingleObject(mutex->handle(), targets::kRecordWaitMs);
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) {
        return;
    }
    MutexOwnership owned(mutex->handle());
    LARGE_INTEGER end;
    if (::SetFilePointerEx(file, LARGE_INTEGER{}, &end, FILE_END) && end.QuadPart == 0) {
        DWORD written = 0;
        ::WriteFile(file, targets::kByteOrderMark, sizeof targets::kByteOrderMark, &written, nullptr);
    }
}

bool LogTargetDefault::isUtf16File() const {
    // Shared for reading and writing, so that a peer opening its log
    // meanwhile is not turned away. A file that another writer holds can
    // still not be moved aside afterwards: no writer shares deletion.
    UniqueHandle file(targets::openSharedFile(filePath_, GENERIC_READ, OPEN_EXISTING, clock_));
    if (!file.valid()) {
        return true;
    }
    unsigned char start[2] = {0, 0};
    DWORD read = 0;
    ::ReadFile(file.get(), start, sizeof start, &read, nullptr);
    // Only the little-endian mark: our lines appended to a big-endian file would corrupt it.
    return read == sizeof start && start[0] == targets::kByteOrderMark[0] && start[1] == targets::kByteOrderMark[1];
}

bool LogTargetDefault::moveAside() {
    std::wstring backup = filePath_;
    makeBackupName(backup);
    if (filePath_.empty() || backup.empty() || ::PathFileExistsW(backup.c_str())) {
        return false;
    }
    // Fails while any other handle is open on the file, since none shares deletion.
    return ::MoveFileW(filePath_.c_str(), backup.c_str()) != FALSE;
}

bool LogTargetDefault::initialize() {
    if (!enabled_) {
        return false;
    }
    if (filePath_.empty() && !locateInTempFolder(fileName_)) {
        return false;
    }
    if (!fileHandle_.valid() && !openLogFile(&fileHandle_)) {
        return false;
    }
    if (!mutex_) {
        mutex_ = std::make_unique<NamedMutex>();
    }
    mutex_->create(fileName_.c_str());

    const auto now = static_cast<std::int64_t>(clock_.nowMs() / 1000);
    lastSizeCheckTime_ = now;
    lastRecordTime_ = now;

    if (usesMutex() && mutex_->handle() != nullptr) {
        const DWORD result = ::WaitForSingleObject(mutex_->handle(), targets::kInitializeWaitMs);
        if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
            MutexOwnership owned(mutex_->handle());
            checkSizeAndRotate();
        } else if (result == WAIT_TIMEOUT) {
            // A busy peer costs this one size check, not the target's output.
            startWaitBackoff();
        } else {
            useMutex_ = false;
        }
    } else {
        useMutex_ = false;
    }
    isOpen_ = true;
    return true;
}

bool LogTargetDefault::locateInTempFolder(const std::wstring& bareName) {
    PathBuffer path;
    if (!targets::tempFolderPath(path)) {
        return false;
    }
    if (!::PathFileExistsW(path)) {
        const int result = ::SHCreateDirectoryExW(nullptr, path, nullptr);
        if (result != ERROR_SUCCESS && result != ERROR_FILE_EXISTS && result != ERROR_ALREADY_EXISTS) {
            return false;
        }
    }
    if (!targets::appendToPath(path, bareName.c_str())) {
        return false;
    }
    filePath_ = path;
    return true;
}

bool LogTargetDefault::uninitialize() {
    flushQueued();
    fileHandle_.reset();
    mutex_.reset();
    isOpen_ = false;
    return true;
}

}  // namespace yarv
