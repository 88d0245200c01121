#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The character-level helpers of the pattern engine: UTF-8 in and out
// (the case folding that -i means is CaseFold.h's).
namespace trelm::pattern_text {

// The code point at the start of `text` and its length in bytes; a byte
// that does not begin a well-formed character is U+FFFD, one byte long.
std::uint32_t decodeUtf8(std::string_view text, std::size_t& length);
void appendUtf8(std::string& out, std::uint32_t c);


// \w's characters; kTextEnd (before the start, after the end) is none.
inline bool isWordChar(std::int32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

}  // namespace trelm::pattern_text
