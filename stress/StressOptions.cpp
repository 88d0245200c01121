/*
 * Keeps a command line's name and value pairs in a map, from which number() and text() answer with
 * the caller's fallback when a name was not given.
 */
#include "StressOptions.h"

#include <cwchar>

namespace stress {

bool StressOptions::parse(int argc, wchar_t** argv, int first) {
    for (int i = first; i < argc; i += 2) {
        const std::wstring name = argv[i];
        if (name.rfind(L"--", 0) != 0 || i + 1 >= argc) {
            return false;
        }
        // The key drops the two dashes, and a name given twice keeps its last value.
        values_[name.substr(2)] = argv[i + 1];
    }
    return true;
}

unsigned long StressOptions::number(const wchar_t* name, unsigned long fallback) const {
    const auto found = values_.find(name);
    return found == values_.end() ? fallback : std::wcstoul(found->second.c_str(), nullptr, 10);
}

std::wstring StressOptions::text(const wchar_t* name, const std::wstring& fallback) const {
    const auto found = values_.find(name);
    return found == values_.end() ? fallback : found->second;
}

}  // namespace stress
