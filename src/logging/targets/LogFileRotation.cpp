// The size limit of the shared log file: dated backup copies and truncation.
#include "logging/targets/LogTargetDefault.h"

#include "logging/targets/PathText.h"

#include <shlwapi.h>

#include <cwchar>

namespace yarv {
namespace {

using platform::UniqueHandle;
using targets::PathBuffer;

constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

}  // namespace

bool LogTargetDefault::checkSizeAndRotate() {
    LARGE_INTEGER size;
    {
        UniqueHandle file(::CreateFileW(filePath_.c_str(), GENERIC_READ, kShareReadWrite, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.valid() || !::GetFileSizeEx(file.get(), &size)) {
            return false;
        }
    }
    if (size.QuadPart < targets::kRotationSizeBytes) {
        return true;
    }
    fileHandle_.reset();
    // The file is copied and emptied, never moved: other writers' handles stay
    // valid and, seeking to the end before each write, go on at its new end.
    std::wstring backup = filePath_;
    const bool rotated = makeBackupName(backup) && copyFileContents(filePath_, backup) && truncateLogFile();
    const bool reopened = openLogFile(&fileHandle_);
    // A backup that could not be made (its name is taken within the same
    // second, say) leaves the file as it is, and the check runs again with the
    // next record.
    return rotated && reopened;
}

bool LogTargetDefault::copyFileContents(const std::wstring& source, const std::wstring& destination) const {
    UniqueHandle from(::CreateFileW(source.c_str(), GENERIC_READ | GENERIC_WRITE, kShareReadWrite, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!from.valid()) {
        return false;
    }
    // Created new: an existing file of that name is never written into.
    UniqueHandle to(::CreateFileW(destination.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr));
    if (!to.valid()) {
        return false;
    }
    bool complete = true;
    unsigned char block[targets::kCopyBlockBytes];
    for (;;) {
        DWORD read = 0;
        if (!::ReadFile(from.get(), block, sizeof block, &read, nullptr)) {
            complete = false;
            break;
        }
        DWORD written = 0;
        if (read != 0 && (!::WriteFile(to.get(), block, read, &written, nullptr) || written != read)) {
            complete = false;
            break;
        }
        if (read != sizeof block) {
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
    UniqueHandle file(::CreateFileW(filePath_.c_str(), GENERIC_WRITE, kShareReadWrite, nullptr, TRUNCATE_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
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
