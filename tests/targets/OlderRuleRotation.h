#pragma once

// The rotation as a writer of the older rule makes it (see LogRotator.h):
// the log copied in 4 KiB blocks into `backup`, opened with OPEN_ALWAYS and
// no sharing and written from its start, then emptied. The caller holds the
// log's mutex, as such a writer does.
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <string>

namespace testing_support {

// False, with the log left as it was, when the backup could not be opened.
inline bool olderRuleRotation(const std::wstring& log, const std::wstring& backup) {
    const platform::UniqueHandle source(::CreateFileW(log.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    const platform::UniqueHandle destination(
        ::CreateFileW(backup.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!source.valid() || !destination.valid()) {
        return false;
    }
    char block[4096];
    DWORD read = 0;
    do {
        if (!::ReadFile(source.get(), block, sizeof block, &read, nullptr)) {
            return false;
        }
        DWORD written = 0;
        ::WriteFile(destination.get(), block, read, &written, nullptr);
    } while (read == sizeof block);
    const platform::UniqueHandle emptied(::CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                       nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return true;
}

}  // namespace testing_support
