#pragma once

#include "logging/targets/LogTargetConstants.h"

namespace yarv::targets {

// The user's temporary folder with its trailing backslash, as GetTempPathW
// reports it. False when it cannot be read or does not fit the buffer.
bool tempFolderPath(wchar_t (&buffer)[kPathBufferChars]);

}  // namespace yarv::targets
