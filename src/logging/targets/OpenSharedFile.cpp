#include "logging/targets/OpenSharedFile.h"

#include "logging/targets/LogTargetConstants.h"

namespace yarv::targets {

HANDLE openSharedFile(const std::wstring& path, DWORD access, DWORD disposition, const platform::Platform& platform) {
    const platform::Clock& clock = *platform.clock;
    // The retries share one bound, timed by the clock: a sleep that lasts
    // longer than asked (a coarse timer) costs retries, not time.
    const std::uint64_t start = clock.tickMs();
    for (unsigned attempt = 0;; ++attempt) {
        HANDLE file = platform.files->createFile(path.c_str(), access, kShareReadWrite, disposition, FILE_ATTRIBUTE_NORMAL);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_SHARING_VIOLATION ||
            attempt == kSharingRetries || clock.tickMs() - start + kSharingRetryDelayMs > kSharingRetryBudgetMs) {
            return file;
        }
        clock.sleepMs(kSharingRetryDelayMs);
    }
}

}  // namespace yarv::targets
