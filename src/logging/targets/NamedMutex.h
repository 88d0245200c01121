#pragma once

#include "platform/UniqueHandle.h"

#include <windows.h>

namespace yarv {

// Holds the handle of the named mutex that every writer of one log file,
// in any process, takes around each access to the file.
class NamedMutex {
public:
    NamedMutex() = default;

    // Creates the mutex of that name, or opens it when it exists but may not
    // be created by us. Once a handle is held the name is not looked at again.
    bool create(const wchar_t* name);

    HANDLE handle() const { return handle_.get(); }
    void close() { handle_.reset(); }

private:
    platform::UniqueHandle handle_;
};

// Ownership of a NamedMutex taken by one wait; released by the same thread
// when the lock goes out of scope.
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

}  // namespace yarv
