/*
 * Names, writes and recognises the dated copies of a log. A name is built from the log's path and
 * the local time, with a number added on request, and a byte range is copied between open handles
 * while its last bytes are kept. Going the other way, the lookup finds the most recently written
 * backup on disk, and a comparison of both its ends tells whether a log begins with it. Reading
 * and copying move the file pointers of the handles passed in.
 */
#include "logging/targets/BackupFiles.h"

#include "logformat/BackupName.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/PathText.h"
#include "platform/TextConversion.h"

#include <windows.h>
#include <shlwapi.h>

#include <cwchar>

namespace yarv::targets {
namespace {

// The local date and time of a backup name, as "M-d-yyyy hh-mm-ss".
bool localDateTimeText(std::wstring& text, const platform::Clock& clock) {
    // One clock reading serves both halves, so date and time cannot fall on different sides of
    // midnight.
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

// Fewer bytes than asked for, as at the end of the file, count as failure; a count of zero
// succeeds with empty bytes.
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

// Rewrites path in place, for example C:\logs\app.log to C:\logs\app 6-3-2024 14-05-09.log; on
// failure path is left empty.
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

// A dot followed by a backslash belongs to a folder: with number 2, C:\a.b\log becomes C:\a.b\log
// (2), while C:\a.b\x.log becomes C:\a.b\x (2).log. Numbering an already numbered path adds a
// second number, and path is changed even when the result is too long.
bool numberBackupName(std::wstring& path, unsigned number) {
    const std::size_t dot = path.rfind(L'.');
    const std::size_t at = dot == std::wstring::npos || path.find(L'\\', dot) != std::wstring::npos ? path.size() : dot;
    path.insert(at, L" (" + std::to_wstring(number) + L")");
    return path.size() < kPathBufferChars;
}

// Copies the bytes from `from` up to but not including `to`, writing at the destination's current
// position. On failure copiedTo still tells how far whole blocks got. lastBytes is added to, not
// cleared, so a call for the following range carries the tail on.
bool copyRangeInto(HANDLE source, HANDLE destination, std::int64_t from, std::int64_t to, const CopyBlock& block,
                   std::int64_t& copiedTo, std::vector<unsigned char>& lastBytes, const std::atomic<bool>* cancel) {
    copiedTo = from;
    LARGE_INTEGER start;
    start.QuadPart = from;
    if (!::SetFilePointerEx(source, start, nullptr, FILE_BEGIN)) {
        return false;
    }
    std::int64_t left = to - from;
    while (left > 0) {
        // Tested once per block, so a cancelled copy ends after at most the block in progress.
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            return false;
        }
        const DWORD want = static_cast<DWORD>(left < static_cast<std::int64_t>(block.size) ? left : block.size);
        DWORD read = 0;
        DWORD written = 0;
        // A copy up to a size read under the mutex must reach it: bytes below it are final.
        if (!::ReadFile(source, block.bytes, want, &read, nullptr) || read != want ||
            !::WriteFile(destination, block.bytes, read, &written, nullptr) || written != read) {
            return false;
        }
        copiedTo += read;
        left -= read;
        // What the copy ends with, for telling later whether the log still holds it.
        const std::size_t keep = read < kBackupEndCheckBytes ? read : kBackupEndCheckBytes;
        // A final block shorter than the check length adds to the bytes already held, and the
        // surplus is dropped from the front.
        lastBytes.insert(lastBytes.end(), block.bytes + read - keep, block.bytes + read);
        if (lastBytes.size() > kBackupEndCheckBytes) {
            lastBytes.erase(lastBytes.begin(),
                            lastBytes.begin() + static_cast<std::ptrdiff_t>(lastBytes.size() - kBackupEndCheckBytes));
        }
    }
    return true;
}

bool readBytesBefore(HANDLE file, std::int64_t end, std::size_t count, std::vector<unsigned char>& bytes) {
    // End 100 and count 64 read from offset 36; end 10 and count 64 read just the 10 bytes from 0.
    const std::int64_t from = end > static_cast<std::int64_t>(count) ? end - static_cast<std::int64_t>(count) : 0;
    return readBytesAt(file, from, static_cast<std::size_t>(end - from), bytes);
}

// The newest backup is the one with the latest last-write time, whatever the stamp in its name;
// `backup` is untouched when none is found.
bool lastWrittenBackup(const std::wstring& logPath, BackupOnDisk& backup) {
    const std::size_t slash = logPath.rfind(L'\\');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : logPath.substr(0, slash + 1);
    const std::string logName = platform::wideToUtf8(logPath.substr(folder.size()));
    const std::size_t dot = logName.rfind('.');
    const std::string stem = dot == std::string::npos ? logName : logName.substr(0, dot);
    PathBuffer pattern;
    if (!copyToPathBuffer(logPath, pattern)) {
        return false;
    }
    ::PathRemoveExtensionW(pattern);
    // The 3 covers the space, the star and the terminator; the whole file name's length stands in
    // for the extension, which cannot be longer.
    if (std::wcslen(pattern) + 3 + (logPath.size() - folder.size()) >= kPathBufferChars) {
        return false;
    }
    std::wcscat(pattern, L" *");
    std::wcscat(pattern, ::PathFindExtensionW(logPath.c_str()));

    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    bool any = false;
    ULARGE_INTEGER newest{};
    do {
        // The wildcard only narrows the search; the parsed name and its stem decide what counts as
        // a backup of this log.
        trelm::BackupName name;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            !trelm::parseBackupName(platform::wideToUtf8(found.cFileName), name) || !trelm::sameStem(name.stem, stem)) {
            continue;
        }
        ULARGE_INTEGER written;
        written.LowPart = found.ftLastWriteTime.dwLowDateTime;
        written.HighPart = found.ftLastWriteTime.dwHighDateTime;
        if (!any || written.QuadPart > newest.QuadPart) {
            any = true;
            newest = written;
            backup.path = folder + found.cFileName;
            // The high half is widened before the shift, since shifting a 32-bit value by 32 is
            // undefined.
            backup.size = static_cast<std::int64_t>((static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) |
                                                    found.nFileSizeLow);
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return any;
}

// Only the two ends are compared, each at the same offset in both files: for a 5000-byte backup
// and an 8000-byte log, the pieces starting at 0 and ending at 5000. A backup longer than the log
// cannot be its beginning.
bool logBeginsWith(HANDLE log, std::int64_t logSize, HANDLE backup, std::int64_t backupSize) {
    // Shorter than both ends together, a backup would be told by little more than its mark.
    constexpr auto kEnds = static_cast<std::int64_t>(2 * kBackupEndCheckBytes);
    if (backupSize < kEnds || backupSize > logSize) {
        return false;
    }
    std::vector<unsigned char> inLog;
    std::vector<unsigned char> inBackup;
    for (const std::int64_t at : {std::int64_t{0}, backupSize - static_cast<std::int64_t>(kBackupEndCheckBytes)}) {
        if (!readBytesAt(log, at, kBackupEndCheckBytes, inLog) || !readBytesAt(backup, at, kBackupEndCheckBytes, inBackup) ||
            inLog != inBackup) {
            return false;
        }
    }
    return true;
}

}  // namespace yarv::targets
