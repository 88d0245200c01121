#pragma once

#include "logging/targets/BackupGuard.h"
#include "logging/targets/RotationOutcome.h"
#include "platform/Platform.h"

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

namespace yarv::targets {

// The backup one rotation writes, from its opening to its end: the backup
// the log still begins with, which it goes on writing; else a new file,
// either the temporary copy beside the log that takes its dated name once it
// holds all but the last tail, or the dated name at once (a slice of a log
// found full at start-up, the rotation under the mutex). At the end it is
// either undone (back to what it held before this rotation) or kept, and a
// kept backup is held a while against writers of the older rule.
class RotationBackup {
public:
    enum class Into { Copy, DatedName };

    explicit RotationBackup(const platform::Platform& platform)
        : platform_(platform), clock_(*platform.clock), guard_(*platform.files) {}
    RotationBackup(const RotationBackup&) = delete;
    RotationBackup& operator=(const RotationBackup&) = delete;

    // Opens it beside the log at `logPath`, whose open handle `log` holds
    // `logSize` bytes. The failure, if any.
    std::optional<RotationOutcome> open(const std::wstring& logPath, HANDLE log, std::int64_t logSize, Into into);
    // The claim is ours: what a copier that died left under the copy's name goes.
    void removeLeftoverCopy(const std::wstring& logPath);

    HANDLE handle() const { return file_.get(); }
    bool isOpen() const { return file_.valid(); }
    // Going on with the backup the log begins with, which held start() bytes.
    bool continuing() const { return continuing_; }
    std::int64_t start() const { return start_; }
    bool named() const { return !path_.empty(); }

    // The copy takes the first free dated name of this second. The failure, if any.
    std::optional<RotationOutcome> name(const std::wstring& logPath);
    // Back to what it was before this rotation: a new one is deleted, one
    // that went on is cut back.
    void undo();
    // Stays as it is; closed, and held against writers of the older rule.
    void keep();

    // At the next rotation, and at the end: lets go of what it held.
    void releaseExpiredGuards() { guard_.releaseExpired(clock_.tickMs()); }
    void releaseGuard() { guard_.releaseAll(); }
    bool guardsAny() { return guard_.holdsAny(); }

private:
    std::optional<RotationOutcome> openFreeName(const std::wstring& logPath);
    // The dated name of `second`, numbered from the second one on. The
    // clock is read once per search: a second that ends during it would
    // otherwise give a number of the old second to the new one ("06 (9)"
    // before "06"), and backups would no longer sort in the order they were made.
    bool datedName(const std::wstring& logPath, const SYSTEMTIME& second, unsigned number, std::wstring& name) const;

    platform::Platform platform_;
    const platform::Clock& clock_;
    BackupGuard guard_;
    std::wstring copyPath_;
    platform::FileHandle file_;
    std::wstring path_;  // empty while the copy has no dated name yet
    bool continuing_ = false;
    std::int64_t start_ = 0;
};

}  // namespace yarv::targets
