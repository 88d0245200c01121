#pragma once

#include "platform/ApiHandle.h"
#include "platform/KernelObjects.h"

#include <windows.h>

namespace platform {

// Holds the handle of a named mutex that threads of several processes take
// in turn.
class NamedMutex {
public:
    explicit NamedMutex(KernelObjects& objects = systemKernelObjects()) : objects_(objects) {}

    // Creates the mutex of that name, or opens it when it exists but may not
    // be created by us. Once a handle is held the name is not looked at again.
    bool createOrOpen(const wchar_t* name);
    HANDLE handle() const { return handle_.get(); }
    KernelObjects& objects() const { return objects_; }
    void close() { handle_.reset(); }

private:
    KernelObjects& objects_;
    ApiHandle handle_;
};

// Ownership of a mutex taken by one wait; released by the same thread when
// it goes out of scope.
class MutexOwnership {
public:
    MutexOwnership() = default;
    MutexOwnership(HANDLE owned, KernelObjects& objects) : owned_(owned), objects_(&objects) {}
    ~MutexOwnership() { release(); }
    MutexOwnership(const MutexOwnership&) = delete;
    MutexOwnership& operator=(const MutexOwnership&) = delete;
    MutexOwnership(MutexOwnership&& other) noexcept : owned_(other.owned_), objects_(other.objects_) {
        other.owned_ = nullptr;
    }
    MutexOwnership& operator=(MutexOwnership&& other) noexcept {
        if (this != &other) {
            release();
            owned_ = other.owned_;
            objects_ = other.objects_;
            other.owned_ = nullptr;
        }
        return *this;
    }

    bool owned() const { return owned_ != nullptr; }
    void release() {
        if (owned_ != nullptr) {
            objects_->releaseMutex(owned_);
            owned_ = nullptr;
        }
    }

private:
    HANDLE owned_ = nullptr;
    KernelObjects* objects_ = nullptr;
};

}  // namespace platform
