#include "platform/NamedMutex.h"

namespace platform {

bool NamedMutex::createOrOpen(const wchar_t* name) {
    if (!handle_.isNull()) {
        return true;
    }
    HANDLE handle = objects_.createMutex(name);
    if (handle == nullptr && ::GetLastError() == ERROR_ACCESS_DENIED) {
        // Created by a process whose security lets us only wait and release.
        handle = objects_.openMutex(name);
    }
    handle_.reset(objects_, handle);
    return handle != nullptr;
}

}  // namespace platform
