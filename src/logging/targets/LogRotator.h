#pragma once

#include "logging/targets/BackupFiles.h"
#include "logging/targets/LogMutex.h"
#include "logging/targets/RotationBackup.h"
#include "logging/targets/RotationOutcome.h"
#include "logging/targets/SharedLogFile.h"
#include "platform/NamedClaim.h"
#include "platform/Platform.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace yarv::targets {

// A writer of the older rule is one that keeps the log's first protocol:
// it waits at most 5 ms for the mutex, else drops its record; at 10 MiB it
// copies the log, under the mutex, in 4 KiB blocks into the second's
// unnumbered dated name, which it opens with OPEN_ALWAYS sharing nothing and
// writes from its start without shortening it, then empties the log. Every
// rule below keeps the file safe for such writers too.
//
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
// read off the disk, never kept in a process's memory: when a backup is
// still the start of the log (the log could not be emptied after it, its
// copier died before it could, or only a slice of the log has been copied
// yet), the rotation goes on writing that backup from where it ends. So no
// record lands in two backups, whichever process rotates next and however
// the last one ended.
//
// The claim is a named kernel object, which goes with its holder: a copier
// that dies leaves no claim behind, only its temporary copy, which the next
// holder overwrites.
class LogRotator {
public:
    // A copy without a bound takes the whole log.
    static constexpr std::int64_t kWholeLog = std::numeric_limits<std::int64_t>::max();

    explicit LogRotator(const platform::Platform& platform);
    ~LogRotator();
    LogRotator(const LogRotator&) = delete;
    LogRotator& operator=(const LogRotator&) = delete;

    // Caller holds the mutex: the size, and the claim when the file is full.
    RotationOutcome begin(SharedLogFile& file, const LogMutex& mutex);
    // begin() with the size already read under the same hold.
    RotationOutcome begin(const LogMutex& mutex, std::int64_t size);
    // The size begin() or rotateUnderMutex() found.
    std::int64_t sizeAtBegin() const { return size_; }

    // After Claimed, without the mutex (off the host's call): everything up
    // to S beyond the backup the log begins with, and of what writers append
    // meanwhile while it is large, into the backup, which then takes its
    // dated name; Copied when the last step may follow. With a bound, at
    // most `sliceBytes` of it into a backup named at once: PartlyCopied when
    // more is left, which the next rotation, in any process, goes on with.
    // `cancel` stops it between blocks.
    RotationOutcome copy(SharedLogFile& file, LogMutex& mutex, const std::atomic<bool>& cancel,
                         std::int64_t sliceBytes = kWholeLog);
    // Then the last step under a brief hold of the mutex: the tail that came
    // since, and the emptying.
    RotationOutcome lastStep(SharedLogFile& file, LogMutex& mutex);

    // Caller holds the mutex: the rotation as writers of the older rule make
    // it, for a log that has grown past kRotationUnderMutexBytes while the
    // usual one was held up. All of it under the mutex, straight into the
    // dated name (or onto the backup the log begins with, as above).
    RotationOutcome rotateUnderMutex(SharedLogFile& file, const LogMutex& mutex);

    // A started rotation that will not be finished: its claim goes, and an
    // unnamed copy with it; a backup that has its name stays, as the start
    // of the log.
    void abandon();
    // The backups held for writers of the older rule are let go: those
    // whose time is over (from any thread), or all (at the end).
    void releaseExpiredGuards() { backup_.releaseExpiredGuards(); }
    void releaseGuard() { backup_.releaseGuard(); }
    bool guardsBackups() { return backup_.guardsAny(); }

private:
    platform::NamedClaim::Take takeClaim(const LogMutex& mutex);
    bool openLog(SharedLogFile& file);
    // Onto the backup the log begins with, else into a new file. The failure, if any.
    std::optional<RotationOutcome> openBackup(SharedLogFile& file, RotationBackup::Into into);
    bool sizeUnderBriefHold(LogMutex& mutex, std::int64_t& size) const;
    // Copies what was appended since, a few rounds at most, until no more
    // than `leaveBytes` is left or the gap no longer halves.
    void catchUp(LogMutex& mutex, std::size_t leaveBytes, const std::atomic<bool>* cancel);
    CopyEnd copyUpTo(std::int64_t to, const std::atomic<bool>* cancel);
    // A copy that did not reach its end.
    RotationOutcome copyEnded(CopyEnd end);
    // The backup goes back to what it was before this rotation.
    RotationOutcome undo(RotationOutcome outcome);
    // The backup stays as it is.
    RotationOutcome done(RotationOutcome outcome);

    platform::Platform platform_;
    platform::FileApi& files_;
    platform::NamedClaim claim_;
    std::int64_t size_ = 0;

    // The rotation under way, between begin() and its end.
    platform::FileHandle log_;
    RotationBackup backup_;
    bool namedAtOnce_ = false;  // what a slice copies stays, whatever ends the rotation
    std::int64_t copiedTo_ = 0;  // the offset in the log up to which the backup holds it
    std::vector<unsigned char> copiedEnd_;  // the last bytes the backup holds, as the log held them
    std::unique_ptr<unsigned char[]> block_;
};

}  // namespace yarv::targets
