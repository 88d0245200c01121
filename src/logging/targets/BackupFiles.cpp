#include "logging/targets/BackupFiles.h"

#include "logformat/BackupName.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/PathText.h"

#include <windows.h>
#include <shlwapi.h>

#include <cwchar>

namespace yarv::targets {

bool readBytesAt(platform::FileApi& files, HANDLE file, std::int64_t from, std::size_t count,
                 std::vector<unsigned char>& bytes) {
    if (!files.setFilePointer(file, from, nullptr, FILE_BEGIN)) {
        return false;
    }
    bytes.resize(count);
    DWORD read = 0;
    if (!bytes.empty() && !files.readFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read)) {
        return false;
    }
    return read == bytes.size();
}

bool makeBackupName(std::wstring& path, const platform::Clock& clock, unsigned number) {
    return makeBackupName(path, clock.localNow(), number);
}

bool makeBackupName(std::wstring& path, const SYSTEMTIME& now, unsigned number) {
    PathBuffer name;
    if (!copyToPathBuffer(path, name)) {
        path.clear();
        return false;
    }
    ::PathRemoveExtensionW(name);
    const std::string suffix = trelm::backupNameSuffix(
        trelm::BackupStamp{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond}, number);
    if (std::wcslen(name) + suffix.size() >= kPathBufferChars) {
        path.clear();
        return false;
    }
    std::wstring stamp(suffix.begin(), suffix.end());  // ASCII
    std::wcscat(name, stamp.c_str());
    const std::size_t dot = path.rfind(L'.');
    if (dot != std::wstring::npos && path.find(L'\\', dot) == std::wstring::npos) {
        if (std::wcslen(name) + (path.size() - dot) >= kPathBufferChars) {
            path.clear();
            return false;
        }
        ::PathAddExtensionW(name, path.c_str() + dot);
    }
    path = name;
    return true;
}

CopyEnd copyRangeInto(platform::FileApi& files, HANDLE source, HANDLE destination, std::int64_t from, std::int64_t to,
                      const CopyBlock& block, std::int64_t& copiedTo, std::vector<unsigned char>& lastBytes,
                      const std::atomic<bool>* cancel) {
    copiedTo = from;
    if (!files.setFilePointer(source, from, nullptr, FILE_BEGIN)) {
        return CopyEnd::Failed;
    }
    std::int64_t left = to - from;
    while (left > 0) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            return CopyEnd::Cancelled;
        }
        const DWORD want = static_cast<DWORD>(left < static_cast<std::int64_t>(block.size) ? left : block.size);
        DWORD read = 0;
        DWORD written = 0;
        // A copy up to a size read under the mutex must reach it: bytes below it are final.
        if (!files.readFile(source, block.bytes, want, &read) || read != want) {
            return CopyEnd::Failed;
        }
        if (!files.writeFile(destination, block.bytes, read, &written) || written != read) {
            // A full volume may take part of a block and still report success.
            const DWORD error = ::GetLastError();
            return written != read && (written != 0 || error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL)
                       ? CopyEnd::DiskFull
                       : CopyEnd::Failed;
        }
        copiedTo += read;
        left -= read;
        // What the copy ends with, for telling later whether the log still holds it.
        const std::size_t keep = read < kBackupEndCheckBytes ? read : kBackupEndCheckBytes;
        lastBytes.insert(lastBytes.end(), block.bytes + read - keep, block.bytes + read);
        if (lastBytes.size() > kBackupEndCheckBytes) {
            lastBytes.erase(lastBytes.begin(),
                            lastBytes.begin() + static_cast<std::ptrdiff_t>(lastBytes.size() - kBackupEndCheckBytes));
        }
    }
    return CopyEnd::Done;
}

bool volumeHasRoom(platform::FileApi& files, const std::wstring& path, std::int64_t bytes) {
    const std::size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) {
        return true;
    }
    std::uint64_t available = 0;
    if (!files.freeSpace(path.substr(0, slash + 1).c_str(), &available)) {
        return true;
    }
    return available >= static_cast<std::uint64_t>(bytes) + kDiskRoomMarginBytes;
}

bool lineEndsAt(const std::vector<unsigned char>& bytes, std::size_t end) {
    // Each character of the line end as its low byte, then a zero byte.
    constexpr std::size_t kChars = sizeof trelm::kLineEnd - 1;
    if (end < 2 * kChars || end > bytes.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kChars; ++i) {
        const std::size_t at = end - 2 * (kChars - i);
        if (bytes[at] != static_cast<unsigned char>(trelm::kLineEnd[i]) || bytes[at + 1] != 0) {
            return false;
        }
    }
    return true;
}

std::int64_t lineStartAtOrBefore(platform::FileApi& files, HANDLE log, std::int64_t offset) {
    std::vector<unsigned char> window;
    if (offset % 2 != 0 || !readBytesBefore(files, log, offset, kSliceLineEndSearchBytes, window)) {
        return offset;
    }
    const std::int64_t from = offset - static_cast<std::int64_t>(window.size());
    for (std::size_t end = window.size(); end >= 4; end -= 2) {
        if (lineEndsAt(window, end)) {
            return from + static_cast<std::int64_t>(end);
        }
    }
    return offset;
}

bool readBytesBefore(platform::FileApi& files, HANDLE file, std::int64_t end, std::size_t count,
                     std::vector<unsigned char>& bytes) {
    const std::int64_t from = end > static_cast<std::int64_t>(count) ? end - static_cast<std::int64_t>(count) : 0;
    return readBytesAt(files, file, from, static_cast<std::size_t>(end - from), bytes);
}

}  // namespace yarv::targets
