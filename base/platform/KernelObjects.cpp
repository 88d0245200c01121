#include "platform/KernelObjects.h"

namespace platform {

namespace {

class SystemKernelObjects final : public KernelObjects {
public:
    HANDLE createMutex(const wchar_t* name) override { return ::CreateMutexW(nullptr, FALSE, name); }
    HANDLE openMutex(const wchar_t* name) override {
        return ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name);
    }
    BOOL releaseMutex(HANDLE mutex) override { return ::ReleaseMutex(mutex); }
    HANDLE createEvent(const wchar_t* name) override { return ::CreateEventW(nullptr, TRUE, FALSE, name); }
    BOOL closeHandle(HANDLE handle) override { return ::CloseHandle(handle); }
};

// At namespace scope: a function-local static would leave its guard's lock behind at unload.
SystemKernelObjects theSystemKernelObjects;

}  // namespace

KernelObjects& systemKernelObjects() { return theSystemKernelObjects; }

}  // namespace platform
