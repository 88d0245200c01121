#pragma once

#include "platform/ApiHandle.h"

#include <windows.h>

#include <cstdint>

namespace platform {

// The file calls the log's writers and its rotation make, as one seam: the
// system's own (systemFileApi) passes each straight to Win32, and a test may
// give the parts a file system of its own, which answers as Windows
// documents it. Every call keeps Win32's contract: handles are the
// system's kind of value for this API only, failures return FALSE,
// INVALID_HANDLE_VALUE or 0 and leave their code in the thread's last error
// (GetLastError), and sizes, offsets and times are as Win32 gives them.
class FileApi : public HandleOwner {
public:

    // CreateFileW without security attributes or template.
    virtual HANDLE createFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                              DWORD attributes) = 0;
    virtual BOOL readFile(HANDLE file, void* buffer, DWORD bytes, DWORD* read) = 0;
    virtual BOOL writeFile(HANDLE file, const void* buffer, DWORD bytes, DWORD* written) = 0;
    // SetFilePointerEx: `newPosition` may be null.
    virtual BOOL setFilePointer(HANDLE file, std::int64_t distance, std::int64_t* newPosition, DWORD method) = 0;
    virtual BOOL setEndOfFile(HANDLE file) = 0;
    virtual BOOL fileSize(HANDLE file, std::int64_t* size) = 0;

    virtual BOOL moveFile(const wchar_t* from, const wchar_t* to) = 0;
    virtual BOOL deleteFile(const wchar_t* path) = 0;
    // PathFileExistsW.
    virtual BOOL pathExists(const wchar_t* path) = 0;
    // GetFileAttributesW: INVALID_FILE_ATTRIBUTES when there is no such file.
    virtual DWORD fileAttributes(const wchar_t* path) = 0;

    // FindFirstFileW / FindNextFileW / FindClose.
    virtual HANDLE findFirst(const wchar_t* pattern, WIN32_FIND_DATAW* found) = 0;
    virtual BOOL findNext(HANDLE search, WIN32_FIND_DATAW* found) = 0;
    virtual BOOL findClose(HANDLE search) = 0;

    // GetDiskFreeSpaceExW's bytes available to the caller, for the folder `directory`.
    virtual BOOL freeSpace(const wchar_t* directory, std::uint64_t* availableToCaller) = 0;
};

// Win32 itself.
FileApi& systemFileApi();

// A file of a FileApi, closed there.
using FileHandle = ApiHandle;

}  // namespace platform
