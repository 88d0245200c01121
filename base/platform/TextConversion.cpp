/*
 * Converts text by calling the Win32 functions twice, first for the size and then for the result.
 * ASCII input skips them on the way to wide text. A failed conversion gives an empty string, which
 * looks the same as empty input; only the pointer overload, built on the string_view one, reports
 * a failure of its own.
 */
#include "platform/TextConversion.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace platform {
namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string wideToUtf8(std::wstring_view text) {
    if (text.empty() || text.size() > INT_MAX) {
        return std::string();
    }
    const int size = static_cast<int>(text.size());
    // The length is passed explicitly, so embedded NULs are converted too and no terminator is
    // counted in the result.
    const int needed = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) {
        return std::string();
    }
    std::string result(static_cast<std::size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, &result[0], needed, nullptr, nullptr);
    return result;
}

std::wstring utf8ToWide(std::string_view text) {
    // Most texts are ASCII: each byte is its character, no conversion needed.
    if (isAscii(text)) {
        return std::wstring(text.begin(), text.end());
    }
    // Empty text counts as ASCII and has already returned, so the system call never gets a length
    // of 0, which it rejects.
    if (text.size() > INT_MAX) {
        return std::wstring();
    }
    const int size = static_cast<int>(text.size());
    const int needed = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (needed <= 0) {
        return std::wstring();
    }
    std::wstring result(static_cast<std::size_t>(needed), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, &result[0], needed);
    return result;
}

bool utf8ToWide(const char* text, std::wstring& result) noexcept {
    if (text == nullptr) {
        return false;
    }
    try {
        std::wstring converted = utf8ToWide(std::string_view(text, std::strlen(text)));
        result.swap(converted);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace platform
