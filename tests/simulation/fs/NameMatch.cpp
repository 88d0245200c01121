/*
 * Matches file names against a wildcard pattern in two stages. The constructor puts the pattern in
 * upper case and rewrites its wildcards once; matches then walks name and expression together by
 * recursion. Only the pattern is converted here, so a name passed in lower case would fail on its
 * letters.
 */
#include "fs/NameMatch.h"

#include "fs/SimPath.h"

namespace sim {

namespace {

// The file system's own wildcards, into which the system turns the pattern's.
constexpr wchar_t kStar = L'*';
constexpr wchar_t kDosStar = L'<';
constexpr wchar_t kDosQuestion = L'>';
constexpr wchar_t kDosDot = L'"';

}  // namespace

// Rewrites in place from left to right, so `next` is still the pattern's own character. "*.*"
// becomes '<', '"', '*': the star sees the dot, the dot sees the second star, and the last star
// stays.
NamePattern::NamePattern(const std::wstring& pattern) : expression_(upperName(pattern)) {
    for (std::size_t i = 0; i < expression_.size(); ++i) {
        const wchar_t next = i + 1 < expression_.size() ? expression_[i + 1] : L'\0';
        if (expression_[i] == L'?') {
            expression_[i] = kDosQuestion;
        } else if (expression_[i] == L'.' && (next == L'?' || next == L'*')) {
            expression_[i] = kDosDot;
        } else if (expression_[i] == kStar && next == L'.') {
            expression_[i] = kDosStar;
        }
    }
}

bool NamePattern::matches(const std::wstring& upperName) const {
    return matchFrom(upperName, 0, upperName.rfind(L'.'), 0);
}

// `at` indexes the name and `from` the expression; both must run out together. Each step moves
// `from` forward, which bounds the recursion depth by the pattern's length.
bool NamePattern::matchFrom(const std::wstring& name, std::size_t at, std::size_t lastDot, std::size_t from) const {
    if (from == expression_.size()) {
        return at == name.size();
    }
    const wchar_t c = expression_[from];
    switch (c) {
    case kStar:
        // Includes the name's end, so a star can take nothing or all that is left.
        for (std::size_t end = at; end <= name.size(); ++end) {
            if (matchFrom(name, end, lastDot, from + 1)) {
                return true;
            }
        }
        return false;
    case kDosStar: {
        // Up to the name's last dot, never past it.
        const std::size_t limit = lastDot != std::wstring::npos && lastDot >= at ? lastDot : name.size();
        for (std::size_t end = at; end <= limit; ++end) {
            if (matchFrom(name, end, lastDot, from + 1)) {
                return true;
            }
        }
        return false;
    }
    case kDosQuestion:
        if (at == name.size() || name[at] == L'.') {
            std::size_t past = from;
            while (past < expression_.size() && expression_[past] == kDosQuestion) {
                ++past;
            }
            return matchFrom(name, at, lastDot, past);
        }
        return matchFrom(name, at + 1, lastDot, from + 1);
    case kDosDot:
        if (at == name.size()) {
            return matchFrom(name, at, lastDot, from + 1);
        }
        return name[at] == L'.' && matchFrom(name, at + 1, lastDot, from + 1);
    default:
        return at < name.size() && name[at] == c && matchFrom(name, at + 1, lastDot, from + 1);
    }
}

}  // namespace sim
