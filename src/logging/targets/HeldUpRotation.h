#pragma once

#include <cstdint>
#include <string>

namespace yarv::targets {

// What holds a rotation up; its words are kHeldUpBy... of LogTargetConstants.
enum class HeldUpBy { Claim, ClaimName, CopyName, BackupHeld, Truncation, Mutex, Names, Copy, DiskFull, Memory };

// An episode in which the log's rotation is held up: since when, by what,
// and the WARN record's message once a rotation ends it. Said when the
// episode lasted kHeldUpNoticeMs or more, or needed the rotation
// without the claim. Pure logic: the caller brings the time and its lock.
class HeldUpRotation {
public:
    // A rotation was held up by `reason` at `nowTickMs`, the log `size`
    // bytes long; an episode under way goes on.
    void heldUp(HeldUpBy reason, std::uint64_t nowTickMs, std::int64_t size);
    // The log was rotated or found below the limit: the episode, if any, is over.
    void clear() { active_ = false; }

    bool active() const { return active_; }
    // Since when (the tick) it has been held up; meaningful while active.
    std::uint64_t sinceTickMs() const { return sinceTickMs_; }
    HeldUpBy reason() const { return reason_; }

    // Whether a log of `size` bytes is rotated without waiting for the claim: once
    // it has passed twice the limit while what held it up is something that
    // rotation gets round (a claim's name of another kind, a copy name that
    // cannot be used, another process's claim that it does not let go, or a
    // backup held open sharing no reading, which it then takes for none of
    // the log's: its records may then be in two backups, rather than the
    // log grow without bound). A
    // log that cannot be emptied, a mutex that cannot be had, every name
    // taken or a full disk would hold that rotation up just the same.
    //
    // Another process's claim is the usual reason to wait: its copy is
    // under way. It counts only once the log has grown by
    // kClaimPatienceBytes since the claim was first seen, and was not
    // emptied meanwhile. A copy that makes progress is rarely overtaken so;
    // if it is, the copy whose last step comes first is kept and the other
    // deleted, so that waiting longer would only let the log grow.
    bool wantsRotationWithoutClaim(std::int64_t size) const;

    // The rotation that ends the episode was made: the message to log, if
    // one is due, is put into `notice`, and the episode is over.
    void rotated(bool withoutClaim, std::int64_t size, std::uint64_t nowTickMs, std::wstring& notice);

private:
    bool active_ = false;
    std::uint64_t sinceTickMs_ = 0;
    HeldUpBy reason_ = HeldUpBy::Copy;
    // Another process's claim: the log's size when it was first seen, and at the last look.
    std::int64_t claimSeenAtSize_ = 0;
    std::int64_t lastSize_ = 0;
};

}  // namespace yarv::targets
