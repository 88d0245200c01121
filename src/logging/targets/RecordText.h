#pragma once

#include "logging/targets/LogTargetConstants.h"

#include <cstdarg>
#include <cstdint>

namespace yarv::targets {

// Writes the decimal digits of `value` into `buffer` (at least 11 characters)
// and returns their count; no terminator.
std::size_t formatUnsignedDecimal(std::uint32_t value, wchar_t* buffer);

// A record's message: `format` itself when there is no argument list;
// otherwise `format` formatted into `buffer`, cut at 4094 characters (bytes
// of UTF-8 for a narrow one).
const wchar_t* formattedMessage(const wchar_t* format, va_list* args, wchar_t (&buffer)[kMessageBufferChars]);
const char* formattedMessage(const char* format, va_list* args, char (&buffer)[kMessageBufferChars]);

}  // namespace yarv::targets
