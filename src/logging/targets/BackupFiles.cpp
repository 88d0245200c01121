#include "logging/targets/BackupFiles.h"

#include "logformat/BackupName.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/PathText.h"
#include "platform/TextConversion.h"

#include <windows.h>
#include <shlwapi.h>

#include <algorithm>
#include <cwchar>

namespace yarv::targets {
namespace {

// The local date and time of a backup name, as "M-d-yyyy hh-mm-ss".
bool localDateTimeText(std::wstring& text, const platform::Clock& clock) {
    const SYSTEMTIME now = clock.localNow();
    wchar_t time[kDateTimeBufferChars];
    wchar_t date[kDateTimeBufferChars];
    if (::GetTimeFormatW(kUserDefaultLocale, TIME_FORCE24HOURFORMAT, &now, kBackupTimePicture, time,
                         static_cast<int>(kDateTimeBufferChars)) == 0) {
        time[0] = L'\0';
    }
    if (::GetDateFormatW(kUserDefaultLocale, 0, &now, kBackupDatePicture, date,
                         static_cast<int>(kDateTimeBufferChars)) == 0) {
        date[0] = L'\0';
    }
    wchar_t composed[kDateTimeBufferChars];
    if (_snwprintf_s(composed, kDateTimeBufferChars, _TRUNCATE, L"%ls %ls", date, time) < 0) {
        text.clear();
        return false;
    }
    text = composed;
    return true;
}

bool readBytesAt(HANDLE file, std::int64_t from, std::size_t count, std::vector<unsigned char>& bytes) {
    LARGE_INTEGER start;
    start.QuadPart = from;
    if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
        return false;
    }
    bytes.resize(count);
    DWORD read = 0;
    if (!bytes.empty() && !::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
        return false;
    }
    return read == bytes.size();
}

}  // namespace

bool makeBackupName(std::wstring& path, const platform::Clock& clock) {
    PathBuffer name;
    if (!copyToPathBuffer(path, name)) {
        path.clear();
        return false;
    }
    ::PathRemoveExtensionW(name);
    std::wstring stamp;
    localDateTimeText(stamp, clock);
    if (std::wcslen(name) + 1 + stamp.size() >= kPathBufferChars) {
        path.clear();
        return false;
    }
    std::wcscat(name, L" ");
    std::wcscat(name, stamp.c_str());
    const std::size_t dot = path.rfind(L'.');
    if (dot != std::wstring::npos && std::wcslen(name) + (path.size() - dot) < kPathBufferChars) {
        ::PathAddExtensionW(name, path.c_str() + dot);
    }
    path = name;
    return true;
}

bool numberBackupName(std::wstring& path, unsigned number) {
    const std::size_t dot = path.rfind(L'.');
    const std::size_t at = dot == std::wstring::npos || path.find(L'\\', dot) != std::wstring::npos ? path.size() : dot;
    path.insert(at, L" (" + std::to_wstring(number) + L")");
    return path.size() < kPathBufferChars;
}

CopyEnd copyRangeInto(HANDLE source, HANDLE destination, std::int64_t from, std::int64_t to, const CopyBlock& block,
                      std::int64_t& copiedTo, std::vector<unsigned char>& lastBytes, const std::atomic<bool>* cancel) {
    copiedTo = from;
    LARGE_INTEGER start;
    start.QuadPart = from;
    if (!::SetFilePointerEx(source, start, nullptr, FILE_BEGIN)) {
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
        if (!::ReadFile(source, block.bytes, want, &read, nullptr) || read != want) {
            return CopyEnd::Failed;
        }
        if (!::WriteFile(destination, block.bytes, read, &written, nullptr) || written != read) {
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

bool volumeHasRoom(const std::wstring& path, std::int64_t bytes) {
    const std::size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos) {
        return true;
    }
    ULARGE_INTEGER available;
    if (!::GetDiskFreeSpaceExW(path.substr(0, slash + 1).c_str(), &available, nullptr, nullptr)) {
        return true;
    }
    return available.QuadPart >= static_cast<std::uint64_t>(bytes) + kDiskRoomMarginBytes;
}

bool readBytesBefore(HANDLE file, std::int64_t end, std::size_t count, std::vector<unsigned char>& bytes) {
    const std::int64_t from = end > static_cast<std::int64_t>(count) ? end - static_cast<std::int64_t>(count) : 0;
    return readBytesAt(file, from, static_cast<std::size_t>(end - from), bytes);
}

namespace {

// A file beside the log whose name is one of its backups' and whose size
// lets it be the log's start.
struct Candidate {
    std::wstring name;
    trelm::BackupName parsed;
    std::uint64_t writtenAt = 0;
    std::int64_t size = 0;
};

bool newerByName(const Candidate& a, const Candidate& b) {
    return a.parsed.time != b.parsed.time ? a.parsed.time > b.parsed.time : a.parsed.number > b.parsed.number;
}

std::vector<Candidate> candidatesBeside(const std::wstring& logPath, std::int64_t logSize) {
    std::vector<Candidate> candidates;
    const std::size_t slash = logPath.rfind(L'\\');
    const std::size_t folderChars = slash == std::wstring::npos ? 0 : slash + 1;
    const std::string logName = platform::wideToUtf8(logPath.substr(folderChars));
    const std::size_t dot = logName.rfind('.');
    const std::string stem = dot == std::string::npos ? logName : logName.substr(0, dot);
    PathBuffer pattern;
    if (!copyToPathBuffer(logPath, pattern)) {
        return candidates;
    }
    ::PathRemoveExtensionW(pattern);
    if (std::wcslen(pattern) + 3 + (logPath.size() - folderChars) >= kPathBufferChars) {
        return candidates;
    }
    std::wcscat(pattern, L" *");
    std::wcscat(pattern, ::PathFindExtensionW(logPath.c_str()));

    // Shorter than both ends together, a backup would be told by little more than its mark.
    constexpr auto kShortest = static_cast<std::int64_t>(2 * kBackupEndCheckBytes);
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return candidates;
    }
    do {
        Candidate candidate;
        candidate.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) |
                                                   found.nFileSizeLow);
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || candidate.size < kShortest ||
            candidate.size > logSize ||
            !trelm::parseBackupName(platform::wideToUtf8(found.cFileName), candidate.parsed) ||
            !trelm::sameStem(candidate.parsed.stem, stem)) {
            continue;
        }
        candidate.name = logPath.substr(0, folderChars) + found.cFileName;
        candidate.writtenAt = (static_cast<std::uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
                              found.ftLastWriteTime.dwLowDateTime;
        candidates.push_back(std::move(candidate));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);

    // The likeliest first: the newest by name, then the rest by file time.
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.writtenAt > b.writtenAt; });
    const auto newest = std::min_element(candidates.begin(), candidates.end(), newerByName);
    if (newest != candidates.end()) {
        std::rotate(candidates.begin(), newest, newest + 1);
    }
    if (candidates.size() > kContinuedBackupCandidates) {
        candidates.resize(kContinuedBackupCandidates);
    }
    return candidates;
}

}  // namespace

bool findContinuedBackup(const std::wstring& logPath, HANDLE log, std::int64_t logSize, BackupOnDisk& backup) {
    std::vector<unsigned char> logStart;
    if (!readBytesAt(log, 0, kBackupEndCheckBytes, logStart)) {
        return false;
    }
    std::vector<unsigned char> inLog;
    std::vector<unsigned char> inBackup;
    for (const Candidate& candidate : candidatesBeside(logPath, logSize)) {
        // Not shared for writing: a writer of the older rule that is copying
        // into it (its copy shares nothing) keeps us out, and we keep it out.
        platform::UniqueHandle file(::CreateFileW(candidate.name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER size;
        if (!file.valid() || !::GetFileSizeEx(file.get(), &size) || size.QuadPart != candidate.size ||
            !readBytesAt(file.get(), 0, kBackupEndCheckBytes, inBackup) || inBackup != logStart) {
            continue;
        }
        const std::int64_t end = candidate.size - static_cast<std::int64_t>(kBackupEndCheckBytes);
        if (!readBytesAt(log, end, kBackupEndCheckBytes, inLog) ||
            !readBytesAt(file.get(), end, kBackupEndCheckBytes, inBackup) || inLog != inBackup) {
            continue;
        }
        backup.path = candidate.name;
        backup.size = candidate.size;
        backup.handle = std::move(file);
        return true;
    }
    return false;
}

}  // namespace yarv::targets
