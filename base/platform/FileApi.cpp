/*
 * Passes each file call straight to its Win32 function through one stateless object that all
 * callers share. Results and the thread's last error reach the caller as Win32 left them, and
 * sizes and positions are copied out only when the call succeeded.
 */
#include "platform/FileApi.h"

#include <shlwapi.h>

namespace platform {

namespace {

class SystemFileApi final : public FileApi {
public:
    HANDLE createFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD attributes) override {
        // With null security attributes, child processes cannot inherit the handle.
        return ::CreateFileW(path, access, share, nullptr, disposition, attributes, nullptr);
    }
    BOOL readFile(HANDLE file, void* buffer, DWORD bytes, DWORD* read) override {
        // Reading at the end of a file succeeds with zero bytes, so callers must look at `read` as
        // well as the result.
        return ::ReadFile(file, buffer, bytes, read, nullptr);
    }
    BOOL writeFile(HANDLE file, const void* buffer, DWORD bytes, DWORD* written) override {
        return ::WriteFile(file, buffer, bytes, written, nullptr);
    }
    BOOL setFilePointer(HANDLE file, std::int64_t distance, std::int64_t* newPosition, DWORD method) override {
        LARGE_INTEGER move;
        move.QuadPart = distance;
        LARGE_INTEGER now;
        const BOOL moved = ::SetFilePointerEx(file, move, &now, method);
        if (moved && newPosition != nullptr) {
            *newPosition = now.QuadPart;
        }
        return moved;
    }
    // The file is cut or extended at the current file pointer, so setFilePointer has to come
    // first.
    BOOL setEndOfFile(HANDLE file) override { return ::SetEndOfFile(file); }
    BOOL fileSize(HANDLE file, std::int64_t* size) override {
        LARGE_INTEGER bytes;
        const BOOL known = ::GetFileSizeEx(file, &bytes);
        // Unlike newPosition above, `size` must not be null.
        if (known) {
            *size = bytes.QuadPart;
        }
        return known;
    }
    BOOL closeHandle(HANDLE file) override { return ::CloseHandle(file); }
    // MoveFileW fails when the target exists, so an existing file is never replaced.
    BOOL moveFile(const wchar_t* from, const wchar_t* to) override { return ::MoveFileW(from, to); }
    BOOL deleteFile(const wchar_t* path) override { return ::DeleteFileW(path); }
    BOOL pathExists(const wchar_t* path) override { return ::PathFileExistsW(path); }
    DWORD fileAttributes(const wchar_t* path) override { return ::GetFileAttributesW(path); }
    // The search handle must go to findClose, not closeHandle, so an ApiHandle, which calls
    // closeHandle, must not own it.
    HANDLE findFirst(const wchar_t* pattern, WIN32_FIND_DATAW* found) override {
        return ::FindFirstFileW(pattern, found);
    }
    // FALSE also marks the normal end of a search, with ERROR_NO_MORE_FILES as the last error.
    BOOL findNext(HANDLE search, WIN32_FIND_DATAW* found) override { return ::FindNextFileW(search, found); }
    BOOL findClose(HANDLE search) override { return ::FindClose(search); }
    BOOL freeSpace(const wchar_t* directory, std::uint64_t* availableToCaller) override {
        ULARGE_INTEGER available;
        const BOOL known = ::GetDiskFreeSpaceExW(directory, &available, nullptr, nullptr);
        if (known) {
            *availableToCaller = available.QuadPart;
        }
        return known;
    }
};

// At namespace scope: a function-local static would leave its guard's lock behind at unload.
SystemFileApi theSystemFileApi;

}  // namespace

FileApi& systemFileApi() { return theSystemFileApi; }

}  // namespace platform
