#pragma once

#include <windows.h>

#include <string>

namespace halvex_tool {

// Writes text to a standard handle: to a console as UTF-16 with
// WriteConsoleW, so that the console shows every character; to a file or
// pipe as UTF-8.
void writeText(DWORD standardHandle, const std::wstring& text);

}  // namespace halvex_tool
