#include "platform/ThreadSelf.h"

namespace platform {
namespace {

// Runs on each thread as it ends, and for every thread's value when the slot is freed.
void WINAPI closeOwnHandle(void* handle) {
    if (handle != nullptr) {
        ::CloseHandle(static_cast<HANDLE>(handle));
    }
}

}  // namespace

ThreadSelf::ThreadSelf() noexcept : slot_(::FlsAlloc(&closeOwnHandle)) {}

ThreadSelf::~ThreadSelf() {
    if (slot_ != FLS_OUT_OF_INDEXES) {
        ::FlsFree(slot_);
    }
}

HANDLE ThreadSelf::current() noexcept {
    if (slot_ == FLS_OUT_OF_INDEXES) {
        return nullptr;
    }
    HANDLE own = static_cast<HANDLE>(::FlsGetValue(slot_));
    if (own != nullptr) {
        return own;
    }
    if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &own, SYNCHRONIZE,
                           FALSE, 0)) {
        return nullptr;
    }
    if (!::FlsSetValue(slot_, own)) {
        ::CloseHandle(own);
        return nullptr;
    }
    return own;
}

bool threadHasEnded(HANDLE handle) noexcept { return ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0; }

}  // namespace platform
