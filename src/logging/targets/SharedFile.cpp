/*
 * Opens a file, pausing and retrying only while another handle's share mode blocks it.
 */
#include "logging/targets/SharedFile.h"

#include "logging/targets/LogTargetConstants.h"

namespace yarv::targets {

HANDLE openSharedFile(const std::wstring& path, DWORD access, DWORD disposition, const platform::Clock& clock) {
    for (unsigned attempt = 0;; ++attempt) {
        HANDLE file = ::CreateFileW(path.c_str(), access, kShareReadWrite, nullptr, disposition,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
        // With kSharingRetries at 2, attempts 0, 1 and 2 open, with two sleeps between.
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_SHARING_VIOLATION ||
            attempt == kSharingRetries) {
            // Nothing runs after a failed open, so callers can still read its GetLastError.
            return file;
        }
        clock.sleepMs(kSharingRetryDelayMs);
    }
}

}  // namespace yarv::targets
