#include "logging/targets/BackupGuard.h"

#include "logging/targets/LogTargetConstants.h"

#include <windows.h>

#include <algorithm>

namespace yarv::targets {

void BackupGuard::hold(const std::wstring& path, std::uint64_t nowTickMs) {
    platform::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.valid()) {
        platform::CriticalSectionLock lock(lock_);
        held_.push_back(Held{std::move(file), nowTickMs + kBackupGuardMs});
    }
}

void BackupGuard::releaseAll() {
    // At process exit, with the list in the hands of a thread the exit ended,
    // the process's end closes the files instead.
    platform::LockUnlessOrphaned lock(lock_);
    if (lock.held()) {
        held_.clear();
    }
}

bool BackupGuard::holdsAny() {
    platform::CriticalSectionLock lock(lock_);
    return !held_.empty();
}

void BackupGuard::releaseExpired(std::uint64_t nowTickMs) {
    platform::CriticalSectionLock lock(lock_);
    held_.erase(std::remove_if(held_.begin(), held_.end(),
                               [nowTickMs](const Held& held) { return nowTickMs >= held.untilTickMs; }),
                held_.end());
}

}  // namespace yarv::targets
