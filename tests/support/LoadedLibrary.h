#pragma once

#include <windows.h>

#include <string>

namespace testing_support {

// A DLL loaded for the life of the object, or until free().
class LoadedLibrary {
public:
    explicit LoadedLibrary(const std::wstring& path) : module_(::LoadLibraryW(path.c_str())) {}
    ~LoadedLibrary() { free(); }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    HMODULE get() const { return module_; }
    void free() {
        if (module_ != nullptr) {
            ::FreeLibrary(module_);
            module_ = nullptr;
        }
    }

    // An export as a function pointer of the given type, or null.
    template <typename Function>
    Function function(const char* name) const {
        FARPROC address = module_ != nullptr ? ::GetProcAddress(module_, name) : nullptr;
        return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
    }

private:
    HMODULE module_;
};

}  // namespace testing_support
