#pragma once

#include "logging/targets/LogTargetConstants.h"

#include <string>

// Path operations on fixed buffers of the Win32 path limit. Each one refuses,
// rather than overflows, a result that would not fit.
namespace yarv::targets {

using PathBuffer = wchar_t[kPathBufferChars];

bool copyToPathBuffer(const std::wstring& text, PathBuffer& buffer);
// Appends `name` as a new last component.
bool appendToPath(PathBuffer& path, const wchar_t* name);
// Replaces the extension of the last component, or adds one when it has none.
bool renameExtension(PathBuffer& path, const wchar_t* extension);

}  // namespace yarv::targets
