#pragma once

#include <cstdint>
#include <string>

namespace yarv::targets {

// What holds a rotation up; its words are kHeldUpBy... of LogTargetConstants.
enum class HeldUpBy { Claim, ClaimName, CopyName, Truncation, Mutex, Names, Copy, DiskFull, Memory };

// An episode in which the log's rotation is held up: since when, by what,
// and the WARN record's message once a rotation ends it. Said when the
// episode lasted kRotationClaimHeldUpMs or more, or needed the rotation
// under the mutex. Pure logic: the caller brings the time and its lock.
class HeldUpRotation {
public:
    // A rotation was held up by `reason` at `nowTickMs`; an episode under way goes on.
    void heldUp(HeldUpBy reason, std::uint64_t nowTickMs);
    // The log was rotated or found below the limit: the episode, if any, is over.
    void clear() { active_ = false; }

    bool active() const { return active_; }
    HeldUpBy reason() const { return reason_; }

    // Whether a log of `size` bytes is rotated under the mutex instead: once
    // it has passed twice the limit while what held it up is something that
    // rotation gets round (another process's claim that it does not let go,
    // a claim's name of another kind, a copy name that cannot be used). A
    // log that cannot be emptied, a mutex that cannot be had, every name
    // taken or a full disk would hold that rotation up just the same.
    bool wantsRotationUnderMutex(std::int64_t size) const;

    // The rotation that ends the episode was made: the message to log, if
    // one is due, is put into `notice`, and the episode is over.
    void rotated(bool underMutex, std::int64_t size, std::uint64_t nowTickMs, std::wstring& notice);

private:
    bool active_ = false;
    std::uint64_t sinceTickMs_ = 0;
    HeldUpBy reason_ = HeldUpBy::Copy;
};

}  // namespace yarv::targets
