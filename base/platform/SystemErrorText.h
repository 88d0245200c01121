#pragma once

#include <string>

namespace platform {

// The system's own text for a Win32 error code, without its line end, and
// with the code in decimal behind it: "The system cannot find the file
// specified. (error 2)". When the system has no text, only "error N".
std::wstring systemErrorText(unsigned long code);

}  // namespace platform
