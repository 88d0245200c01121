#pragma once

#include <string>
#include <string_view>

namespace platform {

// The one conversion between the system's two kinds of text: UTF-8 (narrow)
// and UTF-16 (wide).

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string wideToUtf8(std::wstring_view text);

// UTF-8 to UTF-16; each ill-formed sequence becomes U+FFFD.
std::wstring utf8ToWide(std::string_view text);

// The same for a NUL-terminated text, for callers that must not fail loudly:
// false, with `result` untouched, when the text is null or memory runs out.
bool utf8ToWide(const char* text, std::wstring& result) noexcept;

}  // namespace platform
