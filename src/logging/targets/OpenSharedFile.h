#pragma once

#include "platform/Platform.h"

#include <windows.h>

#include <string>

namespace yarv::targets {

// Every handle on the log file lets others read and write it, but never
// delete or rename it: that is what keeps a file in use from being moved aside.
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

// Opens `path` with that sharing. A sharing violation (a peer of an older
// build checking the file's mark) passes within moments, so it is tried
// again a few times before the open counts as failed; GetLastError tells the
// last failure.
HANDLE openSharedFile(const std::wstring& path, DWORD access, DWORD disposition, const platform::Platform& platform);

}  // namespace yarv::targets
