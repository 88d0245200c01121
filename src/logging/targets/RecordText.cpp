/*
 * Writes numbers and printf-style messages into buffers the caller owns; a message without an
 * argument list is passed through unformatted, so percent signs in it stay literal.
 */
#include "logging/targets/RecordText.h"

#include <windows.h>

#include <cstdio>

namespace yarv::targets {

std::size_t formatUnsignedDecimal(std::uint32_t value, wchar_t* buffer) {
    // Ten digits hold 4294967295, the largest value; remainders arrive lowest first, so 305 is
    // stored as 5, 0, 3 and reversed below.
    wchar_t reversed[10];
    std::size_t count = 0;
    do {
        reversed[count++] = static_cast<wchar_t>(L'0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = 0; i < count; ++i) {
        buffer[i] = reversed[count - 1 - i];
    }
    return count;
}

const wchar_t* formattedMessage(const wchar_t* format, va_list* args, wchar_t (&buffer)[kMessageBufferChars]) {
    if (args == nullptr || format == nullptr) {
        return format;
    }
    va_list copy;
    // Formatting uses up a va_list; working on a copy keeps the caller's own usable.
    va_copy(copy, *args);
    _vsnwprintf_s(buffer, kMessageBufferChars - 1, _TRUNCATE, format, copy);
    va_end(copy);
    return buffer;
}

const char* formattedMessage(const char* format, va_list* args, char (&buffer)[kMessageBufferChars]) {
    if (args == nullptr || format == nullptr) {
        return format;
    }
    va_list copy;
    va_copy(copy, *args);
    _vsnprintf_s(buffer, kMessageBufferChars - 1, _TRUNCATE, format, copy);
    va_end(copy);
    return buffer;
}

}  // namespace yarv::targets
