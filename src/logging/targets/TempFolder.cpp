#include "logging/targets/TempFolder.h"

#include <windows.h>

namespace yarv::targets {

bool tempFolderPath(wchar_t (&buffer)[kPathBufferChars]) {
    // A result of the buffer's size or more is the length it would need.
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(kPathBufferChars), buffer);
    return length != 0 && length < kPathBufferChars;
}

}  // namespace yarv::targets
