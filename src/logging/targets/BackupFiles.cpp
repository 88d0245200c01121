#include "logging/targets/BackupFiles.h"

#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/PathText.h"
#include "logging/targets/SharedFile.h"
#include "platform/UniqueHandle.h"

#include <windows.h>
#include <shlwapi.h>

#include <cwchar>
#include <memory>
#include <new>

namespace yarv::targets {

using platform::UniqueHandle;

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

bool copyRangeInto(HANDLE source, HANDLE destination, std::int64_t from, std::int64_t to, bool markFirst,
                   std::int64_t& copiedTo, std::vector<unsigned char>* lastBytes) {
    copiedTo = from;
    LARGE_INTEGER start;
    start.QuadPart = from;
    if (!::SetFilePointerEx(source, start, nullptr, FILE_BEGIN)) {
        return false;
    }
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[kCopyBlockBytes]);
    if (!block) {
        return false;
    }
    DWORD written = 0;
    if (markFirst && (!::WriteFile(destination, kByteOrderMark, sizeof kByteOrderMark, &written, nullptr) ||
                      written != sizeof kByteOrderMark)) {
        return false;
    }
    std::int64_t left = to < 0 ? INT64_MAX : to - from;
    while (left > 0) {
        const DWORD want =
            static_cast<DWORD>(left < static_cast<std::int64_t>(kCopyBlockBytes) ? left : kCopyBlockBytes);
        DWORD read = 0;
        if (!::ReadFile(source, block.get(), want, &read, nullptr)) {
            return false;
        }
        if (read != 0 && (!::WriteFile(destination, block.get(), read, &written, nullptr) || written != read)) {
            return false;
        }
        copiedTo += read;
        left -= read;
        if (lastBytes != nullptr && read != 0) {
            // What the copy ends with, for telling later whether the log still holds it.
            const std::size_t keep = read < kBackupEndCheckBytes ? read : kBackupEndCheckBytes;
            lastBytes->insert(lastBytes->end(), block.get() + read - keep, block.get() + read);
            if (lastBytes->size() > kBackupEndCheckBytes) {
                lastBytes->erase(lastBytes->begin(),
                                 lastBytes->begin() + static_cast<std::ptrdiff_t>(lastBytes->size() - kBackupEndCheckBytes));
            }
        }
        if (read != want) {
            return to < 0;  // the end of the file; a copy up to a given offset must reach it
        }
    }
    return true;
}

bool copyFileRange(const std::wstring& source, const std::wstring& destination, std::int64_t from, std::int64_t to,
                   const platform::Clock& clock) {
    const UniqueHandle in(openSharedFile(source, GENERIC_READ, OPEN_EXISTING, clock));
    if (!in.valid()) {
        return false;
    }
    UniqueHandle out(
        ::CreateFileW(destination.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!out.valid()) {
        return false;
    }
    std::int64_t copiedTo = 0;
    const bool complete = copyRangeInto(in.get(), out.get(), from, to, from != 0, copiedTo, nullptr);
    out.reset();
    if (!complete) {
        ::DeleteFileW(destination.c_str());
    }
    return complete;
}

bool readBytesBefore(const std::wstring& path, std::int64_t end, std::size_t count, std::vector<unsigned char>& bytes,
                     const platform::Clock& clock) {
    const UniqueHandle file(openSharedFile(path, GENERIC_READ, OPEN_EXISTING, clock));
    return file.valid() && readBytesBefore(file.get(), end, count, bytes);
}

bool readBytesBefore(HANDLE file, std::int64_t end, std::size_t count, std::vector<unsigned char>& bytes) {
    const std::int64_t from = end > static_cast<std::int64_t>(count) ? end - static_cast<std::int64_t>(count) : 0;
    LARGE_INTEGER start;
    start.QuadPart = from;
    if (!::SetFilePointerEx(file, start, nullptr, FILE_BEGIN)) {
        return false;
    }
    bytes.resize(static_cast<std::size_t>(end - from));
    DWORD read = 0;
    if (!bytes.empty() && !::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) {
        return false;
    }
    return read == bytes.size();
}

}  // namespace yarv::targets
