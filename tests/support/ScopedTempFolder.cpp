/*
 * Gives tests folders and names of their own, and redirects TMP and TEMP for as long as an object
 * lives. Names join process id, start stamp and a counter; folders are made under the base folder
 * and removed depth first.
 */
#include "ScopedTempFolder.h"

#include <windows.h>

#include <atomic>
#include <cwchar>

namespace testing_support {
namespace {

// The temporary folder the process started with, read once.
const std::wstring& baseTempFolder() {
    // GetTempPathW follows TMP, which the classes here change, so the first answer is kept.
    static const std::wstring base = [] {
        wchar_t buffer[MAX_PATH + 1];
        const DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
        return std::wstring(buffer, length);
    }();
    return base;
}

}  // namespace

std::wstring uniqueName(const std::wstring& prefix) {
    // Process ids come back quickly under Wine: the start time tells apart
    // two processes that had the same one.
    static const unsigned long long started = [] {
        LARGE_INTEGER counter;
        ::QueryPerformanceCounter(&counter);
        return static_cast<unsigned long long>(counter.QuadPart);
    }();
    static std::atomic<unsigned> counter{0};
    wchar_t stamp[32];
    // The mask keeps 40 bits, at most ten hex digits.
    swprintf(stamp, 32, L"%llx", started & 0xFFFFFFFFFFULL);
    return prefix + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + stamp + L"-" + std::to_wstring(++counter);
}

ScopedTempVariables::ScopedTempVariables(const std::wstring& folder)
    : tmp_(L"TMP", folder), temp_(L"TEMP", folder) {}

ScopedTempVariables::~ScopedTempVariables() = default;

namespace {
std::wstring newFolder() {
    for (;;) {
        std::wstring path = baseTempFolder() + uniqueName(L"halvex-test") + L"\\";
        // Only a name already taken is worth another try; other errors could repeat for every name
        // and never end the loop.
        if (::CreateDirectoryW(path.c_str(), nullptr) || ::GetLastError() != ERROR_ALREADY_EXISTS) {
            return path;
        }
    }
}
}  // namespace

// path_ is declared first and so is ready when the two variables take it.
ScopedTempFolder::ScopedTempFolder() : path_(newFolder()), tmp_(L"TMP", path_), temp_(L"TEMP", path_) {}

// Windows does not remove a folder that is a process's current directory, so the process leaves it
// first. The variables are restored after this body.
ScopedTempFolder::~ScopedTempFolder() {
    ::SetCurrentDirectoryW(baseTempFolder().c_str());
    removeTree(path_);
}

// Contents go first because RemoveDirectoryW takes only empty folders.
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
            // Following these two would recurse without end or climb into the parent.
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring path = base + name;
            // Files lose their attributes before deletion, since DeleteFileW refuses read-only
            // ones.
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
