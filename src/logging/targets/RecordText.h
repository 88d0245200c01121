#pragma once

#include "logging/targets/LogTargetConstants.h"

#include <cstdarg>
#include <cstdint>
#include <string>

namespace yarv {

// The name written between the brackets of a record: TRACE ... NONE for the
// exact levels 10 ... 70, ALL for every other number.
const wchar_t* levelNameText(std::int32_t level);

// Writes the decimal digits of `value` into `buffer` (at least 11 characters)
// and returns their count; no terminator.
std::size_t formatUnsignedDecimal(std::uint32_t value, wchar_t* buffer);

// A record's message: `format` itself when there is no argument list;
// otherwise `format` formatted into `buffer`, cut at 4094 characters (bytes
// of UTF-8 for a narrow one).
const wchar_t* formattedMessage(const wchar_t* format, va_list* args, wchar_t (&buffer)[targets::kMessageBufferChars]);
const char* formattedMessage(const char* format, va_list* args, char (&buffer)[targets::kMessageBufferChars]);

// Converts NUL-terminated UTF-8 into `result` by the base's one conversion;
// ill-formed sequences become U+FFFD. False, with `result` untouched, when
// the text is null or memory runs out.
bool utf8ToWide(const char* text, std::wstring& result);

}  // namespace yarv
