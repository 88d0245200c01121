/*
 * Opens each backup handed to it for reading and keeps the handle in a list, with its expiry tick
 * and the local second of its name. The list is touched only under lock_. Nothing expires by
 * itself: the caller brings the tick to releaseExpired, and nextExpiryTickMs tells when that is
 * next worth calling.
 */
#include "logging/targets/BackupGuard.h"

#include "logging/targets/LogTargetConstants.h"

#include <windows.h>

#include <algorithm>

namespace yarv::targets {

void BackupGuard::hold(const std::wstring& path, std::uint64_t nowTickMs, const SYSTEMTIME& namedIn) {
    platform::FileHandle file(files_, files_.createFile(path.c_str(), GENERIC_READ,
                                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
    // A backup that cannot be opened is simply not held, and the caller is not told.
    if (file.valid()) {
        platform::CriticalSectionLock lock(lock_);
        held_.push_back(Held{std::move(file), nowTickMs + kBackupGuardMs, namedIn});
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

std::uint64_t BackupGuard::nextExpiryTickMs() {
    platform::CriticalSectionLock lock(lock_);
    // 0 means none found yet: holds until 5000 and 4200 give 4200.
    std::uint64_t next = 0;
    for (const Held& held : held_) {
        if (next == 0 || held.untilTickMs < next) {
            next = held.untilTickMs;
        }
    }
    return next;
}

bool BackupGuard::holdsOneNamedIn(const SYSTEMTIME& now) {
    platform::CriticalSectionLock lock(lock_);
    // Milliseconds are left out: 12:00:05.100 and 12:00:05.900 match.
    return std::any_of(held_.begin(), held_.end(), [&now](const Held& held) {
        return held.namedIn.wYear == now.wYear && held.namedIn.wMonth == now.wMonth && held.namedIn.wDay == now.wDay &&
               held.namedIn.wHour == now.wHour && held.namedIn.wMinute == now.wMinute &&
               held.namedIn.wSecond == now.wSecond;
    });
}

void BackupGuard::releaseExpired(std::uint64_t nowTickMs) {
    platform::CriticalSectionLock lock(lock_);
    // The expiry tick itself counts as over, so a call at the tick from nextExpiryTickMs releases
    // that hold.
    held_.erase(std::remove_if(held_.begin(), held_.end(),
                               [nowTickMs](const Held& held) { return nowTickMs >= held.untilTickMs; }),
                held_.end());
}

}  // namespace yarv::targets
