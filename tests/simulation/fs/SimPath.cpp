/*
 * Splits Win32 path text into a drive and names, and joins them again into the keys and spellings
 * the volume works with. parseSimPath throws for a null or non-absolute path, but records a
 * forbidden name in error, so callers must ask valid() before using the result. Keys pass through
 * upperName and spellings do not; both are built anew at each call.
 */
#include "fs/SimPath.h"

#include <stdexcept>

namespace sim {

namespace {

constexpr wchar_t kSeparator = L'\\';
constexpr wchar_t kLongPathPrefix[] = L"\\\\?\\";

bool isDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

bool isWildcard(wchar_t c) { return c == L'*' || c == L'?' || c == L'<' || c == L'>' || c == L'"'; }

// Characters no name on the volume can hold (the wildcards among them,
// unless a search pattern is read).
bool nameIsValid(const std::wstring& name, bool wildcards) {
    for (const wchar_t c : name) {
        if (c < 32 || c == L':' || c == L'|' || c == L'/' || (isWildcard(c) && !wildcards)) {
            return false;
        }
    }
    return true;
}

// Separators go only between parts, so a drive alone gives "C:", the form isDriveRoot looks for,
// and a count of 0 gives an empty string, as folderKey does for a root.
std::wstring joined(const std::vector<std::wstring>& parts, std::size_t count, bool upper) {
    std::wstring path;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) {
            path += kSeparator;
        }
        path += upper ? upperName(parts[i]) : parts[i];
    }
    return path;
}

}  // namespace

std::wstring upperName(const std::wstring& name) {
    std::wstring upper = name;
    if (!upper.empty()) {
        ::CharUpperBuffW(&upper[0], static_cast<DWORD>(upper.size()));
    }
    return upper;
}

std::wstring joinPath(const std::wstring& folder, const std::wstring& name) {
    return folder + kSeparator + name;
}

std::wstring SimPath::folderKey() const { return joined(parts, parts.size() - 1, true); }
std::wstring SimPath::folderSpelling() const { return joined(parts, parts.size() - 1, false); }
std::wstring SimPath::key() const { return joined(parts, parts.size(), true); }
std::wstring SimPath::spelling() const { return joined(parts, parts.size(), false); }

SimPath parseSimPath(const wchar_t* path, bool wildcardsInLast) {
    if (path == nullptr) {
        throw std::invalid_argument("sim::SimFileSystem: a null path");
    }
    std::wstring text(path);
    // After this prefix names are taken as written: '/' is not turned into a separator, and dots
    // and trailing spaces stay.
    const bool literal = text.compare(0, 4, kLongPathPrefix) == 0;
    if (literal) {
        text.erase(0, 4);
    }
    if (!literal) {
        for (wchar_t& c : text) {
            if (c == L'/') {
                c = kSeparator;
            }
        }
    }
    if (text.size() < 3 || !isDriveLetter(text[0]) || text[1] != L':' || text[2] != kSeparator) {
        throw std::invalid_argument("sim::SimFileSystem: only absolute drive paths are modelled");
    }
    SimPath parsed;
    parsed.parts.push_back(std::wstring(1, static_cast<wchar_t>(::towupper(text[0]))) + L":");
    std::size_t start = 3;
    // A start equal to the size is still legal for substr and yields an empty name, which is
    // skipped: "C:\" ends with the drive alone.
    while (start <= text.size()) {
        std::size_t end = text.find(kSeparator, start);
        if (end == std::wstring::npos) {
            end = text.size();
        }
        std::wstring name = text.substr(start, end - start);
        start = end + 1;
        if (!literal) {
            if (name.empty() || name == L".") {
                continue;
            }
            if (name == L"..") {
                // The drive is never removed, so "C:\..\a" reads as "C:\a".
                if (parsed.parts.size() > 1) {
                    parsed.parts.pop_back();
                }
                continue;
            }
            // "Trelm.log. " becomes "Trelm.log"; a name of dots and spaces alone, such as "...",
            // is left empty and skipped.
            const std::size_t kept = name.find_last_not_of(L". ");
            name.erase(kept == std::wstring::npos ? 0 : kept + 1);
            if (name.empty()) {
                continue;
            }
        } else if (name.empty()) {
            continue;
        }
        parsed.parts.push_back(std::move(name));
    }
    // Begins after the drive, whose colon nameIsValid would refuse. Only the last name may hold
    // wildcards, so "C:\T*\a" is an error even in a search.
    for (std::size_t i = 1; i < parsed.parts.size(); ++i) {
        if (!nameIsValid(parsed.parts[i], wildcardsInLast && i + 1 == parsed.parts.size())) {
            parsed.error = ERROR_INVALID_NAME;
        }
    }
    return parsed;
}

}  // namespace sim
