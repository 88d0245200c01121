#pragma once

#include "logging/targets/BackupFiles.h"
#include "logging/targets/LogMutex.h"
#include "logging/targets/SharedLogFile.h"
#include "platform/Clock.h"
#include "platform/NamedClaim.h"
#include "platform/UniqueHandle.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace yarv::targets {

enum class RotationOutcome {
    BelowLimit,       // nothing to do
    Started,          // claimed: copy() and lastStep() make the backup
    Rotated,          // backed up and emptied
    Overtaken,        // a writer of the older rule rotated the file meanwhile: our copy is gone
    Busy,             // another process is rotating it
    NameTaken,        // every backup name of this second is taken
    CopyUnavailable,  // the temporary copy cannot be made (its name is a folder, read-only, held open)
    CopyFailed,       // no backup beyond what is on disk already: the file keeps growing
    NotEmptied,       // backed up, but the file could not be emptied (a reader maps it)
    NoLastHold,       // the last step could not have the mutex: the backup holds all but the last tail
    SizeUnknown,      // the size could not be read
};

// Keeps the log below its size limit: a full file is copied to a dated
// backup and emptied, never moved, so that every writer's handle stays valid
// and, seeking to the end before each write, goes on at its new end.
//
// Bytes already in the file do not change while writers only append, and
// only a truncation, under the mutex, changes them. So the copy is made
// without the mutex: begin() claims the rotation and notes the size S under
// the caller's hold; copy() copies up to S, catches up with what came since,
// and names the backup; lastStep() checks under the mutex that the file
// still holds what was copied (a writer of the older rule may have rotated
// it meanwhile, and its backup then holds that content), copies the last
// tail and empties the file. The mutex is held for the tail and the
// truncation only.
//
// Whether a backup takes the whole file or only what follows the last one is
// read off the disk, never kept in a process's memory: when the backup
// written last is still the start of the log (the log could not be emptied
// after it, or its copier died before it could), the rotation goes on
// writing that backup from where it ends. So no record lands in two backups,
// whichever process rotates next and however the last one ended.
//
// The claim is a named kernel object, which goes with its holder: a copier
// that dies leaves no claim behind, only its temporary copy, which the next
// holder overwrites.
class LogRotator {
public:
    explicit LogRotator(const platform::Clock& clock);
    ~LogRotator();
    LogRotator(const LogRotator&) = delete;
    LogRotator& operator=(const LogRotator&) = delete;

    // Caller holds the mutex: the size, and the claim when the file is full.
    // The claim is named after the mutex, as every writer of the log knows it.
    RotationOutcome begin(SharedLogFile& file, const LogMutex& mutex);
    // The size begin() or rotateUnderMutex() found.
    std::int64_t sizeAtBegin() const { return size_; }

    // After Started, without the mutex (off the host's call): everything up
    // to S beyond the last backup, and of what writers append meanwhile
    // while it is large, into the backup, which then takes its dated name.
    // Started when the last step may follow; `cancel` stops it between blocks.
    RotationOutcome copy(SharedLogFile& file, LogMutex& mutex, const std::atomic<bool>& cancel);
    // Then the last step under a brief hold of the mutex (a thread that
    // holds it already holds it on): the tail that came since, and the emptying.
    RotationOutcome lastStep(SharedLogFile& file, LogMutex& mutex);
    // Both in turn.
    RotationOutcome rotate(SharedLogFile& file, LogMutex& mutex, const std::atomic<bool>& cancel);

    // Caller holds the mutex: the rotation as writers of the older rule make
    // it, for a log that has grown past kRotationUnderMutexBytes while the
    // usual one was held up. All of it under the mutex, straight into the
    // dated name (or onto the last backup, as above).
    RotationOutcome rotateUnderMutex(SharedLogFile& file, const LogMutex& mutex);

    // A started rotation that will not be finished: its claim goes, and an
    // unnamed copy with it.
    void abandon();

private:
    enum class Into { Copy, DatedName };

    platform::NamedClaim::Take takeClaim(SharedLogFile& file, const LogMutex& mutex);
    bool openLog(SharedLogFile& file);
    // Onto the last backup when the log still begins with it, else into a new file.
    RotationOutcome openBackup(SharedLogFile& file, Into into);
    RotationOutcome openFreeBackupName(const std::wstring& logPath);
    RotationOutcome nameCopy(const std::wstring& logPath);
    // The dated name of this second, numbered from the second one on.
    bool datedName(const std::wstring& logPath, std::wstring& name) const;
    bool backupName(const std::wstring& datedName, unsigned number, std::wstring& name) const;
    bool sizeUnderBriefHold(LogMutex& mutex, std::int64_t& size) const;
    // Copies what was appended since, a few rounds at most, until no more
    // than `leaveBytes` is left or the gap no longer shrinks.
    void catchUp(LogMutex& mutex, std::size_t leaveBytes, const std::atomic<bool>* cancel);
    bool copyUpTo(std::int64_t to, const std::atomic<bool>* cancel);
    // The backup goes back to what it was before this rotation.
    RotationOutcome undo(RotationOutcome outcome);
    // The backup stays as it is.
    RotationOutcome done(RotationOutcome outcome);

    const platform::Clock& clock_;
    platform::NamedClaim claim_;
    std::int64_t size_ = 0;

    // The rotation under way, between begin() and its end.
    std::wstring copyPath_;
    platform::UniqueHandle log_;
    platform::UniqueHandle backup_;
    std::wstring backupPath_;  // empty while the copy has no dated name yet
    bool continuing_ = false;  // onto the last backup, which held backupStart_ bytes
    std::int64_t backupStart_ = 0;
    std::int64_t copiedTo_ = 0;
    std::vector<unsigned char> copyEnd_;
    std::unique_ptr<unsigned char[]> block_;
};

}  // namespace yarv::targets
