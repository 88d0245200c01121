#pragma once

#include "logging/targets/LogTargetConstants.h"

#include <cstdint>

namespace yarv::targets {

// The date and time of a record's timestamp: writes MM/DD/YY HH:MM:SS of
// the local time of `seconds` since 1970 UTC into
// `text` (17 characters and a terminator): the same characters as "%x %X"
// give in the C locale, made digit by digit so that no locale a host sets in
// the shared runtime reaches the log. False, with `text` untouched, when the
// time has no local form.
bool formatRecordDateTime(std::int64_t seconds, wchar_t (&text)[trelm::kTimestampDateTimeChars + 1]);

}  // namespace yarv::targets
