#pragma once

#include <windows.h>

namespace platform {

// Whatever hands out handles through a seam (the file API, the named
// objects) and closes them again.
class HandleOwner {
public:
    virtual ~HandleOwner() = default;
    virtual BOOL closeHandle(HANDLE handle) = 0;
};

// Owns one handle of a seam and closes it there, exactly once. Both null and
// INVALID_HANDLE_VALUE mean "no handle". Closing keeps the thread's last
// error, so that `file.reset(api, api.createFile(...))` is read with
// GetLastError right after.
class ApiHandle {
public:
    ApiHandle() noexcept = default;
    ApiHandle(HandleOwner& owner, HANDLE handle) noexcept : owner_(&owner), handle_(handle) {}
    ~ApiHandle() { close(); }
    ApiHandle(const ApiHandle&) = delete;
    ApiHandle& operator=(const ApiHandle&) = delete;
    ApiHandle(ApiHandle&& other) noexcept : owner_(other.owner_), handle_(other.release()) {}
    ApiHandle& operator=(ApiHandle&& other) noexcept {
        if (this != &other) {
            close();
            owner_ = other.owner_;
            handle_ = other.release();
        }
        return *this;
    }

    HANDLE get() const noexcept { return handle_; }
    bool isNull() const noexcept { return handle_ == nullptr; }
    bool valid() const noexcept { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    // Closes the current handle (if any) and takes `handle` of `owner`.
    void reset(HandleOwner& owner, HANDLE handle) noexcept {
        if (handle_ != handle || owner_ != &owner) {
            close();
            owner_ = &owner;
            handle_ = handle;
        }
    }
    void reset() noexcept { close(); }
    HANDLE release() noexcept {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }

private:
    void close() noexcept {
        if (valid() && owner_ != nullptr) {
            const DWORD lastError = ::GetLastError();
            owner_->closeHandle(handle_);
            ::SetLastError(lastError);
        }
        handle_ = nullptr;
    }

    HandleOwner* owner_ = nullptr;
    HANDLE handle_ = nullptr;
};

}  // namespace platform
