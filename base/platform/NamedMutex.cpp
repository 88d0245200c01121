#include "platform/NamedMutex.h"

namespace platform {

bool NamedMutex::createOrOpen(const wchar_t* name) {
    if (!handle_.isNull()) {
        return true;
    }
    HANDLE handle = ::CreateMutexW(nullptr, FALSE, name);
    if (handle == nullptr && ::GetLastError() == ERROR_ACCESS_DENIED) {
        // Created by a process whose security lets us only wait and release.
        handle = ::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name);
    }
    handle_.reset(handle);
    return handle != nullptr;
}

}  // namespace platform
