// The size limit of the shared log file: dated backup copies and truncation.
#include "logging/targets/LogTargetDefault.h"

#include "logging/targets/PathText.h"
#include "logging/targets/SharedFile.h"

#include <shlwapi.h>

#include <cwchar>
#include <memory>
#include <new>

namespace yarv {
namespace {

using platform::UniqueHandle;
using targets::PathBuffer;

}  // namespace

bool LogTargetDefault::checkSizeAndRotate() {
    LARGE_INTEGER size;
    {
        UniqueHandle file(targets::openSharedFile(filePath_, GENERIC_READ, OPEN_EXISTING, clock_));
        if (!file.valid() || !::GetFileSizeEx(file.get(), &size)) {
            return false;
        }
    }
    if (size.QuadPart < targets::kRotationSizeBytes) {
        rotationFailed_ = false;
        return true;
    }
    return rotate();
}

bool LogTargetDefault::checkOpenFileSize() {
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(fileHandle_.get(), &size)) {
        return false;
    }
    if (size.QuadPart < targets::kRotationSizeBytes) {
        rotationFailed_ = false;
        return true;
    }
    return rotate();
}

bool LogTargetDefault::rotate() {
    fileHandle_.reset();
    // The file is copied and emptied, never moved: other writers' handles stay
    // valid and, seeking to the end before each write, go on at its new end.
    std::wstring backup = filePath_;
    const bool named = makeBackupName(backup);
    // A name already taken this second is known before 10 MiB are copied in vain.
    const bool nameTaken = named && ::PathFileExistsW(backup.c_str()) != FALSE;
    std::int64_t backedUpTo = 0;
    bool rotated = named && !nameTaken && makeBackup(backup, backedUpBytes_, backedUpTo);
    if (rotated) {
        // Should emptying fail, the next backup takes only what follows this one.
        rotated = truncateLogFile();
        backedUpBytes_ = rotated ? 0 : backedUpTo;
    }
    const bool reopened = openLogFile(&fileHandle_);
    // A backup that could not be made (its name is taken within the same
    // second, the disk is full) leaves the file as it is.
    rotationFailed_ = !rotated;
    rotationFailedAt_ = lastRecordTime_;
    rotationHoldSeconds_ = nameTaken ? targets::kBackupNameRetrySeconds : targets::kRotationRetrySeconds;
    bytesSinceSizeCheck_ = 0;
    return rotated && reopened;
}

bool LogTargetDefault::makeBackup(const std::wstring& backup, std::int64_t fromOffset, std::int64_t& backedUpTo) {
    // The copy is made under a name of its own and takes the dated name only
    // when complete, so that a process killed while copying leaves no partial
    // backup behind, only a stray copy that the next rotation removes.
    PathBuffer copy;
    if (backup.empty() || !targets::copyToPathBuffer(filePath_ + targets::kRotationCopySuffix, copy)) {
        return false;
    }
    ::DeleteFileW(copy);
    LARGE_INTEGER size{};
    {
        UniqueHandle file(targets::openSharedFile(filePath_, GENERIC_READ, OPEN_EXISTING, clock_));
        if (!file.valid() || !::GetFileSizeEx(file.get(), &size)) {
            return false;
        }
    }
    // A file emptied by a peer since our backup is a new one: taken whole.
    const std::int64_t offset = fromOffset > 0 && fromOffset <= size.QuadPart ? fromOffset : 0;
    if (!copyFileRange(filePath_, copy, offset)) {
        return false;
    }
    if (!::MoveFileW(copy, backup.c_str())) {
        ::DeleteFileW(copy);
        return false;
    }
    // Nothing is appended while the mutex is held: the backup ends where the file does.
    backedUpTo = size.QuadPart;
    return true;
}

bool LogTargetDefault::copyFileContents(const std::wstring& source, const std::wstring& destination) const {
    return copyFileRange(source, destination, 0);
}

bool LogTargetDefault::copyFileRange(const std::wstring& source, const std::wstring& destination,
                                     std::int64_t offset) const {
    UniqueHandle from(targets::openSharedFile(source, GENERIC_READ, OPEN_EXISTING, clock_));
    if (!from.valid()) {
        return false;
    }
    LARGE_INTEGER start;
    start.QuadPart = offset;
    if (offset != 0 && !::SetFilePointerEx(from.get(), start, nullptr, FILE_BEGIN)) {
        return false;
    }
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[targets::kCopyBlockBytes]);
    if (!block) {
        return false;
    }
    // Created new: an existing file of that name is never written into.
    UniqueHandle to(::CreateFileW(destination.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (!to.valid()) {
        return false;
    }
    bool complete = true;
    DWORD written = 0;
    if (offset != 0) {
        // A backup that starts inside the log still starts with the mark.
        complete = ::WriteFile(to.get(), targets::kByteOrderMark, sizeof targets::kByteOrderMark, &written,
                               nullptr) &&
                   written == sizeof targets::kByteOrderMark;
    }
    while (complete) {
        DWORD read = 0;
        if (!::ReadFile(from.get(), block.get(), static_cast<DWORD>(targets::kCopyBlockBytes), &read, nullptr)) {
            complete = false;
            break;
        }
        if (read != 0 && (!::WriteFile(to.get(), block.get(), read, &written, nullptr) || written != read)) {
            complete = false;
            break;
        }
        if (read != targets::kCopyBlockBytes) {
            break;
        }
    }
    to.reset();
    if (!complete) {
        // A partial backup is ours alone (we created it) and would only mislead.
        ::DeleteFileW(destination.c_str());
    }
    return complete;
}

bool LogTargetDefault::truncateLogFile() {
    fileHandle_.reset();
    UniqueHandle file(targets::openSharedFile(filePath_, GENERIC_WRITE, TRUNCATE_EXISTING, clock_));
    if (!file.valid()) {
        return false;
    }
    // The mark goes back at once, while the mutex is still held, so that the
    // log is never without it and is not later taken for a foreign file.
    DWORD written = 0;
    ::WriteFile(file.get(), targets::kByteOrderMark, sizeof targets::kByteOrderMark, &written, nullptr);
    return true;
}

bool LogTargetDefault::makeBackupName(std::wstring& path) const {
    // A name that does not fit becomes empty: callers then leave the file alone.
    PathBuffer name;
    if (!targets::copyToPathBuffer(path, name)) {
        path.clear();
        return false;
    }
    ::PathRemoveExtensionW(name);
    std::wstring stamp;
    localDateTimeText(stamp);
    if (std::wcslen(name) + 1 + stamp.size() >= targets::kPathBufferChars) {
        path.clear();
        return false;
    }
    std::wcscat(name, L" ");
    std::wcscat(name, stamp.c_str());
    const std::size_t dot = path.rfind(L'.');
    if (dot != std::wstring::npos && std::wcslen(name) + (path.size() - dot) < targets::kPathBufferChars) {
        ::PathAddExtensionW(name, path.c_str() + dot);
    }
    path = name;
    return true;
}

bool LogTargetDefault::localDateTimeText(std::wstring& text) const {
    const SYSTEMTIME now = clock_.localNow();
    wchar_t time[targets::kDateTimeBufferChars];
    wchar_t date[targets::kDateTimeBufferChars];
    if (::GetTimeFormatW(targets::kUserDefaultLocale, TIME_FORCE24HOURFORMAT, &now, targets::kBackupTimePicture,
                         time, static_cast<int>(targets::kDateTimeBufferChars)) == 0) {
        time[0] = L'\0';
    }
    if (::GetDateFormatW(targets::kUserDefaultLocale, 0, &now, targets::kBackupDatePicture, date,
                         static_cast<int>(targets::kDateTimeBufferChars)) == 0) {
        date[0] = L'\0';
    }
    wchar_t composed[targets::kDateTimeBufferChars];
    if (_snwprintf_s(composed, targets::kDateTimeBufferChars, _TRUNCATE, L"%ls %ls", date, time) < 0) {
        text.clear();
        return false;
    }
    text = composed;
    return true;
}

}  // namespace yarv
