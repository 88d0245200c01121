#pragma once

// What the simulated volume's calls share in answering as Win32 does:
// the last error, the time and attribute forms of its results.
#include <windows.h>

#include <cstdint>
#include <string>

namespace sim::detail {

// The attributes a caller can give a file.
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_OFFLINE |
                                      FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

inline BOOL failWith(DWORD error) {
    ::SetLastError(error);
    return FALSE;
}

inline HANDLE failHandle(DWORD error) {
    ::SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

inline HANDLE succeedWith(HANDLE handle, DWORD code) {
    ::SetLastError(code);
    return handle;
}

inline FILETIME fileTime(std::uint64_t time) {
    FILETIME value;
    value.dwLowDateTime = static_cast<DWORD>(time & 0xFFFFFFFFULL);
    value.dwHighDateTime = static_cast<DWORD>(time >> 32);
    return value;
}

// A file without attributes is shown as FILE_ATTRIBUTE_NORMAL.
inline DWORD shownAttributes(DWORD attributes) { return attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes; }

// "C:": every drive exists, and its root has no "." or "..".
inline bool isDriveRoot(const std::wstring& key) { return key.size() == 2 && key[1] == L':'; }

}  // namespace sim::detail
