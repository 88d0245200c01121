#pragma once

#include "logging/targets/BackupGuard.h"
#include "logging/targets/RotationOutcome.h"
#include "platform/Platform.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace yarv::targets {

// The backup one rotation writes, from its opening to its end: always a new
// file, a temporary copy beside the log under a name no reader takes for a
// backup, which takes its dated name only under the mutex, once its content
// is proven to be the log's. A backup that has its name is never written
// again: what follows it in the log goes into a backup of its own, which
// begins with a mark of its own. At the end the copy is either undone
// (deleted, as it never had a name) or kept, and a kept backup is held a
// while against writers of the older rule.
class RotationBackup {
public:
    explicit RotationBackup(const platform::Platform& platform)
        : platform_(platform), clock_(*platform.clock), guard_(*platform.files) {}
    RotationBackup(const RotationBackup&) = delete;
    RotationBackup& operator=(const RotationBackup&) = delete;

    // A new copy beside the log at `logPath` for the log from offset `from`
    // on. A copy name that a copier which died left behind is taken over
    // once nobody holds it. The failure, if any.
    std::optional<RotationOutcome> open(const std::wstring& logPath, std::int64_t from);

    HANDLE handle() const { return file_.get(); }
    bool isOpen() const { return file_.valid(); }
    bool named() const { return !path_.empty(); }

    // Under the mutex, its content proven: the first free dated name of this
    // second. The failure, if any.
    std::optional<RotationOutcome> name(const std::wstring& logPath);
    // A copy without its name is deleted.
    void undo();
    // Stays as it is; closed, and held against writers of the older rule.
    void keep();

    // At the next rotation, and at the end: lets go of what it held.
    void releaseExpiredGuards() { guard_.releaseExpired(clock_.tickMs()); }
    void releaseGuard() { guard_.releaseAll(); }
    bool guardsAny() { return guard_.holdsAny(); }
    // When the next held backup's time is over (0: none is held).
    std::uint64_t nextGuardExpiryTickMs() { return guard_.nextExpiryTickMs(); }
    // Whether a backup named in the local second `now` is held.
    bool guardsOneNamedIn(const SYSTEMTIME& now) { return guard_.holdsOneNamedIn(now); }

private:
    // The dated name of `second`, numbered from the second one on. The
    // clock is read once per search: a second that ends during it would
    // otherwise give a number of the old second to the new one ("06 (9)"
    // before "06"), and backups would no longer sort in the order they were made.
    bool datedName(const std::wstring& logPath, const SYSTEMTIME& second, unsigned number, std::wstring& name) const;
    bool openCopy(const std::wstring& path);

    platform::Platform platform_;
    const platform::Clock& clock_;
    BackupGuard guard_;
    std::wstring copyPath_;
    platform::FileHandle file_;
    std::wstring path_;  // empty while the copy has no dated name yet
    SYSTEMTIME namedIn_{};
};

}  // namespace yarv::targets
