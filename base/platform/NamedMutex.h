#pragma once

#include "platform/UniqueHandle.h"

#include <windows.h>

namespace platform {

// Holds the handle of a named mutex that threads of several processes take
// in turn.
class NamedMutex {
public:
    NamedMutex() = default;

    // Creates the mutex of that name, or opens it when it exists but may not
    // be created by us. Once a handle is held the name is not looked at again.
    bool createOrOpen(const wchar_t* name);

    HANDLE handle() const { return handle_.get(); }
    void close() { handle_.reset(); }

private:
    UniqueHandle handle_;
};

// Ownership of a mutex taken by one wait; released by the same thread when
// it goes out of scope.
class MutexOwnership {
public:
    MutexOwnership() = default;
    explicit MutexOwnership(HANDLE owned) : owned_(owned) {}
    ~MutexOwnership() { release(); }
    MutexOwnership(const MutexOwnership&) = delete;
    MutexOwnership& operator=(const MutexOwnership&) = delete;
    MutexOwnership(MutexOwnership&& other) noexcept : owned_(other.owned_) { other.owned_ = nullptr; }
    MutexOwnership& operator=(MutexOwnership&& other) noexcept {
        if (this != &other) {
            release();
            owned_ = other.owned_;
            other.owned_ = nullptr;
        }
        return *this;
    }

    bool owned() const { return owned_ != nullptr; }
    void release() {
        if (owned_ != nullptr) {
            ::ReleaseMutex(owned_);
            owned_ = nullptr;
        }
    }

private:
    HANDLE owned_ = nullptr;
};

}  // namespace platform
