/*
 * Records a variable's state in the private constructor, which runs before any change, and puts it
 * back in the destructor.
 */
#include "ScopedEnvironment.h"

#include <windows.h>

namespace testing_support {

ScopedVariable::ScopedVariable(const wchar_t* name) : name_(name) {
    const DWORD needed = ::GetEnvironmentVariableW(name, nullptr, 0);
    // The size includes the terminator, so an empty variable gives 1 and counts as existing; the
    // second call returns the length without it.
    if (needed != 0) {
        existed_ = true;
        previous_.assign(needed, L'\0');
        previous_.resize(::GetEnvironmentVariableW(name, &previous_[0], needed));
    }
}

ScopedVariable::ScopedVariable(const wchar_t* name, const std::wstring& value) : ScopedVariable(name) {
    ::SetEnvironmentVariableW(name, value.c_str());
}

ScopedVariable ScopedVariable::unset(const wchar_t* name) {
    ScopedVariable variable(name);
    ::SetEnvironmentVariableW(name, nullptr);
    return variable;
}

ScopedVariable::ScopedVariable(ScopedVariable&& other) noexcept
    : name_(std::move(other.name_)), existed_(other.existed_), previous_(std::move(other.previous_)) {
    // Only the new owner may restore the variable.
    other.active_ = false;
}

ScopedVariable::~ScopedVariable() {
    if (active_) {
        ::SetEnvironmentVariableW(name_.c_str(), existed_ ? previous_.c_str() : nullptr);
    }
}

}  // namespace testing_support
