#pragma once

// Owners for what the stand-in library takes from Win32: a handle, a held
// lock, memory of the process heap. No C or C++ library is used, so that the
// library builds in the MSVC ABI without one.
#include "Kernel32Calls.h"

namespace ormik::halvex::api5 {

class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(kernel32::Handle handle) : handle_(handle) {}
    ~OwnedHandle() { reset(); }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    kernel32::Handle get() const { return handle_; }
    // Gives the handle up without closing it.
    kernel32::Handle detach() {
        kernel32::Handle handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    bool valid() const { return handle_ != nullptr && handle_ != kernel32::invalidHandle(); }
    void reset(kernel32::Handle handle = nullptr) {
        if (valid()) {
            ::CloseHandle(handle_);
        }
        handle_ = handle;
    }

private:
    kernel32::Handle handle_ = nullptr;
};

class LockHold {
public:
    explicit LockHold(kernel32::SrwLock& lock) : lock_(lock) { ::AcquireSRWLockExclusive(&lock_); }
    ~LockHold() { ::ReleaseSRWLockExclusive(&lock_); }
    LockHold(const LockHold&) = delete;
    LockHold& operator=(const LockHold&) = delete;

private:
    kernel32::SrwLock& lock_;
};

// Zeroed memory of the process heap, or null; freeMemory takes null too.
void* allocateZeroed(kernel32::Size bytes);
void freeMemory(void* memory);

kernel32::Size textLength(const char* text);
void copyBytes(char* target, const char* source, kernel32::Size bytes);
// A NUL-terminated copy on the heap (null gives the empty text), or null.
char* copyText(const char* text);

}  // namespace ormik::halvex::api5
