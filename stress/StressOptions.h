#pragma once

#include <map>
#include <string>

namespace stress {

// The options of one run: "--name value" pairs after the run's name.
class StressOptions {
public:
    // False when an option has no value or does not start with "--".
    bool parse(int argc, wchar_t** argv, int first);

    unsigned long number(const wchar_t* name, unsigned long fallback) const;
    std::wstring text(const wchar_t* name, const std::wstring& fallback = std::wstring()) const;
    bool has(const wchar_t* name) const { return values_.count(name) != 0; }

private:
    std::map<std::wstring, std::wstring> values_;
};

}  // namespace stress
