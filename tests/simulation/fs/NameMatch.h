#pragma once

#include <string>

namespace sim {

// The last part of a FindFirstFileW pattern, as the system rewrites it
// before the file system sees it: '?' matches one character, or none before
// a dot or at the end; a '*' before a dot stops at the name's last dot; a
// dot before '?' or '*' also matches the end of a name ("*.*" lists names
// without one).
class NamePattern {
public:
    explicit NamePattern(const std::wstring& pattern);
    // `upperName` in the volume's upper case.
    bool matches(const std::wstring& upperName) const;

private:
    bool matchFrom(const std::wstring& name, std::size_t at, std::size_t lastDot, std::size_t from) const;

    std::wstring expression_;  // upper case, with the rewritten wildcards below
};

}  // namespace sim
