#pragma once

#include <windows.h>

namespace platform {

// Owns one Win32 kernel handle. Both null and INVALID_HANDLE_VALUE mean "no
// handle"; the difference is kept because callers report a failed open by
// leaving INVALID_HANDLE_VALUE behind. Closing keeps the thread's last error:
// `handle.reset(::CreateFileW(...))` is read with GetLastError right after.
class UniqueHandle {
public:
    UniqueHandle() noexcept = default;
    explicit UniqueHandle(HANDLE handle) noexcept : handle_(handle) {}
    ~UniqueHandle() { close(); }

    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }

    HANDLE get() const noexcept { return handle_; }
    bool isNull() const noexcept { return handle_ == nullptr; }
    bool valid() const noexcept { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

    // Closes the current handle (if any) and takes the new one.
    void reset(HANDLE handle = nullptr) noexcept {
        if (handle_ != handle) {
            close();
            handle_ = handle;
        }
    }

    HANDLE release() noexcept {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }

private:
    void close() noexcept {
        if (valid()) {
            const DWORD lastError = ::GetLastError();
            ::CloseHandle(handle_);
            ::SetLastError(lastError);
        }
        handle_ = nullptr;
    }

    HANDLE handle_ = nullptr;
};

}  // namespace platform
