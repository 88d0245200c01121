#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// One UTF-8 sequence found in a text: its length in bytes and its code
// point, or, for an ill-formed one, the length of its maximal subpart and no
// code point. Each ill-formed subpart stands for one U+FFFD.
struct Utf8Sequence {
    std::size_t length;
    bool wellFormed;
    char32_t codePoint;
};

// The sequence that starts at byte `at` (which must lie inside `text`).
// Well-formed means as in the Unicode table of well-formed byte sequences:
// no overlong forms, no surrogates, nothing above U+10FFFF.
Utf8Sequence nextUtf8Sequence(std::string_view text, std::size_t at);

// U+FFFD in UTF-8.
constexpr char kUtf8ReplacementCharacter[] = "\xEF\xBF\xBD";

}  // namespace platform
