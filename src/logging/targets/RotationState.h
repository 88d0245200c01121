#pragma once

#include "logging/targets/HeldUpRotation.h"
#include "logging/targets/RotationOutcome.h"
#include "logging/targets/SizeCheckSchedule.h"
#include "platform/CriticalSection.h"

#include <cstdint>
#include <string>

namespace yarv::targets {

// What a target's checks know between its rotations, under a lock of its
// own, for the writer's thread and the pool's: when the next size check is
// due, the held-up episode, and the WARN that ends one. The one place that
// says what the outcome of a rotation means for the next.
class RotationState {
public:
    // At initialize: the check just made, at second `now`.
    void restart(std::int64_t now);
    // After a batch: its last record's second and the bytes it wrote.
    void wrote(std::int64_t lastSecond, std::uint64_t bytes);
    // Before a batch: true when a check is due, which then counts as made.
    bool checkDue();
    // Whether a log of `size` bytes is rotated without waiting for the claim (see HeldUpRotation).
    bool wantsRotationWithoutClaim(std::int64_t size);

    // A rotation begun at `size` bytes ended with `outcome` at `nowTickMs`,
    // made without the claim or not.
    void ended(RotationOutcome outcome, bool withoutClaim, std::int64_t size, std::uint64_t nowTickMs);
    // The WARN message of a rotation that was held up and is now made, once.
    bool takeNotice(std::wstring& message);
    // Whether the last rotation was held up, none has been made since, and
    // that began less than `forMs` before `nowTickMs`.
    bool heldUpLessThan(std::uint64_t forMs, std::uint64_t nowTickMs);

private:
    platform::CriticalSection lock_;
    SizeCheckSchedule schedule_;
    HeldUpRotation heldUp_;
    std::wstring notice_;
};

}  // namespace yarv::targets
