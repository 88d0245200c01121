#include "ScopedTempFolder.h"

#include <windows.h>

#include <atomic>

namespace testing_support {
namespace {

std::wstring readVariable(const wchar_t* name) {
    wchar_t value[32768];
    const DWORD length = ::GetEnvironmentVariableW(name, value, 32768);
    return length == 0 || length >= 32768 ? std::wstring() : std::wstring(value, length);
}

void restoreVariable(const wchar_t* name, const std::wstring& value) {
    ::SetEnvironmentVariableW(name, value.empty() ? nullptr : value.c_str());
}

// The temporary folder the process started with, read once.
const std::wstring& baseTempFolder() {
    static const std::wstring base = [] {
        wchar_t buffer[MAX_PATH + 1];
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
        return std::wstring(buffer, length);
    }();
    return base;
}

}  // namespace

std::wstring uniqueName(const std::wstring& prefix) {
    static std::atomic<unsigned> counter{0};
    return prefix + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(++counter);
}

ScopedTempVariables::ScopedTempVariables(const std::wstring& folder)
    : previousTmp_(readVariable(L"TMP")), previousTemp_(readVariable(L"TEMP")) {
    ::SetEnvironmentVariableW(L"TMP", folder.c_str());
    ::SetEnvironmentVariableW(L"TEMP", folder.c_str());
}

ScopedTempVariables::~ScopedTempVariables() {
    restoreVariable(L"TMP", previousTmp_);
    restoreVariable(L"TEMP", previousTemp_);
}

ScopedTempFolder::ScopedTempFolder()
    : previousTmp_(readVariable(L"TMP")), previousTemp_(readVariable(L"TEMP")) {
    path_ = baseTempFolder() + uniqueName(L"halvex-test") + L"\\";
    ::CreateDirectoryW(path_.c_str(), nullptr);
    ::SetEnvironmentVariableW(L"TMP", path_.c_str());
    ::SetEnvironmentVariableW(L"TEMP", path_.c_str());
}

ScopedTempFolder::~ScopedTempFolder() {
    restoreVariable(L"TMP", previousTmp_);
    restoreVariable(L"TEMP", previousTemp_);
    removeTree(path_);
}

void removeTree(const std::wstring& folder) {
    std::wstring base = folder;
    if (!base.empty() && base.back() != L'\\') {
        base += L'\\';
    }
    WIN32_FIND_DATAW entry;
    HANDLE search = ::FindFirstFileW((base + L"*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring path = base + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                removeTree(path);
            } else {
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::DeleteFileW(path.c_str());
            }
        } while (::FindNextFileW(search, &entry));
        ::FindClose(search);
    }
    ::RemoveDirectoryW(base.c_str());
}

}  // namespace testing_support
