#pragma once

#include <string>

namespace testing_support {

// Sets (or, with unset(), removes) one process environment variable and
// restores its earlier state on destruction.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* name, const std::wstring& value);
    static ScopedVariable unset(const wchar_t* name);
    ~ScopedVariable();
    ScopedVariable(ScopedVariable&& other) noexcept;
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    ScopedVariable& operator=(ScopedVariable&&) = delete;

private:
    explicit ScopedVariable(const wchar_t* name);

    std::wstring name_;
    bool existed_ = false;
    std::wstring previous_;
    bool active_ = true;
};

}  // namespace testing_support
