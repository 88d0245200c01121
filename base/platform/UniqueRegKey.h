#pragma once

#include <windows.h>

namespace platform {

// Owns one open registry key.
class UniqueRegKey {
public:
    UniqueRegKey() = default;
    ~UniqueRegKey() {
        if (key_ != nullptr) {
            ::RegCloseKey(key_);
        }
    }
    UniqueRegKey(const UniqueRegKey&) = delete;
    UniqueRegKey& operator=(const UniqueRegKey&) = delete;

    HKEY get() const { return key_; }
    // For the calls that open a key into a variable; the key must be empty.
    HKEY* receive() { return &key_; }

private:
    HKEY key_ = nullptr;
};

}  // namespace platform
