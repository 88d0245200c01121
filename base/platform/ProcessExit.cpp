#include "platform/ProcessExit.h"

#include <windows.h>

#include <atomic>

namespace platform {
namespace {

using ShutdownInProgress = BOOLEAN(NTAPI*)();

// Looked up once: a lock that is contended asks it too (ntdll stays loaded).
std::atomic<ShutdownInProgress> shutdownQuery{nullptr};
std::atomic<bool> lookedUp{false};

}  // namespace

bool processIsExiting() {
    ShutdownInProgress query = shutdownQuery.load(std::memory_order_acquire);
    if (query == nullptr && !lookedUp.load(std::memory_order_acquire)) {
        query = reinterpret_cast<ShutdownInProgress>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "RtlDllShutdownInProgress")));
        shutdownQuery.store(query, std::memory_order_release);
        lookedUp.store(true, std::memory_order_release);
    }
    return query != nullptr && query() != FALSE;
}

}  // namespace platform
