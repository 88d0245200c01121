#include "ScopedTempFolder.h"

#include <windows.h>

#include <atomic>

namespace testing_support {
namespace {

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
    : tmp_(L"TMP", folder), temp_(L"TEMP", folder) {}

ScopedTempVariables::~ScopedTempVariables() = default;

namespace {
std::wstring newFolder() {
    std::wstring path = baseTempFolder() + uniqueName(L"halvex-test") + L"\\";
    ::CreateDirectoryW(path.c_str(), nullptr);
    return path;
}
}  // namespace

ScopedTempFolder::ScopedTempFolder() : path_(newFolder()), tmp_(L"TMP", path_), temp_(L"TEMP", path_) {}

ScopedTempFolder::~ScopedTempFolder() {
    ::SetCurrentDirectoryW(baseTempFolder().c_str());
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
