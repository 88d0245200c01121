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
// without the mutex, into a temporary copy: begin() notes the size S under
// the caller's hold; copy() copies what of the log up to S no backup holds
// yet, and catches up with what came since; lastStep(), under a brief hold
// of the mutex, proves that the log still begins with what was copied (a
// rotation elsewhere may have emptied it meanwhile: one of the older rule, or
// one of ours that did not wait for a copier that had stopped), copies the
// last tail, gives the copy its dated name and empties the log. The mutex is
// held for the proof, a tail of at most kLastStepTailBytes, the naming and
// the truncation, whatever the log's size. A copy that cannot be proven is
// deleted: it never had a name, and whoever emptied the log backed it up.
//
// Whether a backup takes the whole file or only what follows those it is
// already in is read off the disk, never kept in a process's memory (see
// LogInBackups): when the log could not be emptied after a backup (a reader
// maps it, its copier died before it could, or only a slice of it has been
// copied yet), the next backup begins where that one ends. A backup that has
// its name is never written again, so nothing a stopped copier does later,
// nor a reader or a user who holds or marks it, changes what it holds.
//
// The claim is a named kernel object, which goes with its holder; it keeps
// two of our processes from copying the same log at once. A rotation that
// does not wait for it (beginWithoutClaim, once the log has grown well past
// the limit while another process holds it) is just as safe: of two copies,
// only the one whose last step comes first is proven (the other finds the
// log emptied, or, when it could not be emptied, a backup named since it
// began that begins where its copy does).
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
    // Caller holds the mutex: a rotation that does not wait for another
    // process's claim (it takes it when it can). Claimed when the file is full.
    RotationOutcome beginWithoutClaim(const LogMutex& mutex, std::int64_t size);
    // The size begin() found.
    std::int64_t sizeAtBegin() const { return size_; }

    // After Claimed, without the mutex (off the host's call): what of the
    // log up to S no backup holds yet, and of what writers append meanwhile
    // while it is large, into the copy; Copied when the last step may follow.
    // With a bound, at most `sliceBytes` of it, to a line's end, proven and
    // named at once under a brief hold: PartlyCopied when more is left, which
    // the next rotation, in any process, goes on with. `cancel` stops it
    // between blocks.
    RotationOutcome copy(SharedLogFile& file, LogMutex& mutex, const std::atomic<bool>& cancel,
                         std::int64_t sliceBytes = kWholeLog);
    // Then the last step under a brief hold of the mutex: the proof, the
    // tail that came since, the name and the emptying. PartlyCopied when
    // more came since than the step copies under the mutex: the backup keeps
    // what it holds, and the next rotation takes the rest.
    RotationOutcome lastStep(SharedLogFile& file, LogMutex& mutex);
    // A started rotation that will not be finished: its claim goes, and its copy with it.
    void abandon();

    // The backups held for writers of the older rule are let go: those
    // whose time is over (from any thread), or all (at the end).
    void releaseExpiredGuards() { backup_.releaseExpiredGuards(); }
    void releaseGuard() { backup_.releaseGuard(); }
    bool guardsBackups() { return backup_.guardsAny(); }
    std::uint64_t nextGuardExpiryTickMs() { return backup_.nextGuardExpiryTickMs(); }
    bool guardsOneNamedIn(const SYSTEMTIME& now) { return backup_.guardsOneNamedIn(now); }

private:
    platform::NamedClaim::Take takeClaim(const LogMutex& mutex);
    bool openLog(SharedLogFile& file);
    bool sizeUnderBriefHold(LogMutex& mutex, std::int64_t& size) const;
    // Copies what was appended since, a few rounds at most, until no more
    // than `leaveBytes` is left or the gap no longer halves.
    CopyEnd catchUp(LogMutex& mutex, std::size_t leaveBytes, const std::atomic<bool>* cancel);
    CopyEnd copyUpTo(std::int64_t to, const std::atomic<bool>* cancel);
    // The end of the last line that ends at or before `bound`, after `from_`.
    std::int64_t lineEndBefore(std::int64_t bound) const;
    // Caller holds the mutex: the log still begins with what the backups
    // and the copy hold, and holds the copy's last bytes where it held them.
    bool stillTheLogs() const;
    // Caller holds the mutex: stillTheLogs(), and no rotation elsewhere
    // named a backup of what the copy holds since it began.
    bool stillOurs(const std::wstring& logPath) const;
    // Caller holds the mutex: the copy takes its name and is kept.
    std::optional<RotationOutcome> nameAndKeep(SharedLogFile& file);
    // A copy that did not reach its end.
    RotationOutcome copyEnded(CopyEnd end);
    // The copy goes.
    RotationOutcome undo(RotationOutcome outcome);
    // The backup, if named, stays as it is.
    RotationOutcome done(RotationOutcome outcome);

    platform::Platform platform_;
    platform::FileApi& files_;
    platform::NamedClaim claim_;
    bool started_ = false;
    bool withoutClaim_ = false;  // a rotation that waits for nothing it cannot tell
    std::int64_t size_ = 0;
    // The rotation under way, between begin() and its end.
    platform::FileHandle log_;
    RotationBackup backup_;
    std::int64_t from_ = 0;      // where in the log the copy begins: what backups hold before it
    std::int64_t copiedTo_ = 0;  // the offset in the log up to which the backups and the copy hold it
    std::vector<unsigned char> logStart_;   // the log's first bytes, as the first backup or the copy holds them
    std::vector<unsigned char> copiedEnd_;  // the last bytes copied, as the log held them
    std::vector<unsigned char> copyStart_;  // the log's first bytes from from_ on, as the copy begins
    std::vector<std::wstring> backupsSeen_;  // the files beside the log when the copy began
    std::unique_ptr<unsigned char[]> block_;
};

}  // namespace yarv::targets
