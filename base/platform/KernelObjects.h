#pragma once

#include "platform/ApiHandle.h"

#include <windows.h>

namespace platform {

// The named kernel objects by which writers of the log in several processes
// agree (its mutex, the rotation's claim), as one seam: the system's own
// passes each call to Win32; a test may give the parts objects of its own.
// Each call keeps Win32's contract, failures and GetLastError included.
class KernelObjects : public HandleOwner {
public:
    // CreateMutexW without security attributes, not owned.
    virtual HANDLE createMutex(const wchar_t* name) = 0;
    // OpenMutexW with the rights to wait on it and release it.
    virtual HANDLE openMutex(const wchar_t* name) = 0;
    virtual BOOL releaseMutex(HANDLE mutex) = 0;
    // CreateEventW without security attributes: manual reset, not set.
    // ERROR_ALREADY_EXISTS when it was there.
    virtual HANDLE createEvent(const wchar_t* name) = 0;
};

// Win32 itself.
KernelObjects& systemKernelObjects();

}  // namespace platform
