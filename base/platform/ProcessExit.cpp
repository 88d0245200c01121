#include "platform/ProcessExit.h"

#include <windows.h>

namespace platform {

bool processIsExiting() {
    using ShutdownInProgress = BOOLEAN(NTAPI*)();
    // Looked up each time: it is asked only at the end of things.
    const auto query = reinterpret_cast<ShutdownInProgress>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlDllShutdownInProgress")));
    return query != nullptr && query() != FALSE;
}

}  // namespace platform
