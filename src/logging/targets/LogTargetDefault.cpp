// Placement, opening and life of the shared log file, and its named mutex.
#include "logging/targets/LogTargetDefault.h"

#include "logging/targets/PathText.h"
#include "logging/targets/TempFolder.h"

#include <shlobj.h>
#include <shlwapi.h>

namespace yarv {
namespace {

using platform::UniqueHandle;
using targets::PathBuffer;

// Every handle on the log file lets others read and write it, but never
// delete or rename it: that is what keeps a file in use from being moved aside.
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

HANDLE openForWriting(const std::wstring& path, DWORD disposition) {
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, kShareReadWrite, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

void writeByteOrderMark(HANDLE file) {
    DWORD written = 0;
    ::WriteFile(file, targets::kByteOrderMark, sizeof targets::kByteOrderMark, &written, nullptr);
}

bool isBareFileName(const std::wstring& name) { return ::PathIsFileSpecW(name.c_str()) != FALSE; }

}  // namespace

LogTargetDefault::LogTargetDefault() : LogTargetDefault(platform::systemClock()) {}

LogTargetDefault::LogTargetDefault(platform::Clock& clock) : clock_(clock), useMutex_(true) {}

LogTargetDefault::~LogTargetDefault() {
    fileHandle_.reset();
    mutex_.reset();
}

bool LogTargetDefault::setLogFile(const std::wstring& folder, const std::wstring& bareName) {
    if (!folder.empty()) {
        filePath_ = folder;
    } else {
        PathBuffer temp;
        if (targets::tempFolderPath(temp)) {
            filePath_ = temp;
        }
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
    handle->reset(openForWriting(filePath_, OPEN_EXISTING));
    if (handle->valid()) {
        return true;
    }
    handle->reset(openForWriting(filePath_, CREATE_NEW));
    if (!handle->valid()) {
        // Another process may have created it between our two calls.
        if (::GetLastError() == ERROR_FILE_EXISTS) {
            handle->reset(openForWriting(filePath_, OPEN_EXISTING));
        }
        return handle->valid();
    }
    writeByteOrderMark(handle->get());
    return true;
}

bool LogTargetDefault::isUtf16File() const {
    // Opening for reading while denying others write access fails whenever
    // another writer holds the file: such a file is in use and counts as ours.
    UniqueHandle file(::CreateFileW(filePath_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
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
    fileHandle_.reset();
    mutex_.reset();
    isOpen_ = false;
    return true;
}

}  // namespace yarv
