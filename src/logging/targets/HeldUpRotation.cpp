/*
 * Follows one episode of a held-up rotation from its first report to its end. heldUp opens the
 * episode and records the latest reason and log size, wantsRotationWithoutClaim judges from these
 * whether waiting still pays, and rotated closes the episode and words the notice. The state has
 * no lock here, so calls must be serialized by the caller.
 */
#include "logging/targets/HeldUpRotation.h"

#include "logging/targets/LogTargetConstants.h"

#include <cstdio>

namespace yarv::targets {
namespace {

// Characters of the notice and of its duration, with room to spare.
constexpr std::size_t kNoticeChars = 240;
constexpr std::size_t kDurationChars = 32;

const wchar_t* words(HeldUpBy reason) {
    switch (reason) {
    case HeldUpBy::Claim: return kHeldUpByClaim;
    case HeldUpBy::ClaimName: return kHeldUpByClaimName;
    case HeldUpBy::CopyName: return kHeldUpByCopyName;
    case HeldUpBy::BackupHeld: return kHeldUpByBackupHeld;
    case HeldUpBy::Truncation: return kHeldUpByTruncation;
    case HeldUpBy::Mutex: return kHeldUpByMutex;
    case HeldUpBy::Names: return kHeldUpByNames;
    case HeldUpBy::DiskFull: return kHeldUpByDiskFull;
    case HeldUpBy::Memory: return kHeldUpByMemory;
    case HeldUpBy::Copy: break;
    }
    return kHeldUpByCopy;
}

}  // namespace

void HeldUpRotation::heldUp(HeldUpBy reason, std::uint64_t nowTickMs, std::int64_t size) {
    if (!active_) {
        active_ = true;
        // Set by the episode's first report only, so the duration spans changes of reason.
        sinceTickMs_ = nowTickMs;
    }
    // A log emptied since the last look means the claim's holder made progress.
    if (reason == HeldUpBy::Claim && (reason_ != HeldUpBy::Claim || size < lastSize_)) {
        // Growth is counted from here: sizes 100, 150, 40 under a claim move the mark from 100 to
        // 40.
        claimSeenAtSize_ = size;
    }
    // Stored last, since the test above compares with the previous report.
    reason_ = reason;
    lastSize_ = size;
}

bool HeldUpRotation::wantsRotationWithoutClaim(std::int64_t size) const {
    if (!active_ || size < kRotationWithoutClaimBytes) {
        return false;
    }
    switch (reason_) {
    case HeldUpBy::ClaimName:
    case HeldUpBy::CopyName:
    case HeldUpBy::BackupHeld: return true;
    // A size below the last report means the log was emptied meanwhile, so waiting goes on.
    case HeldUpBy::Claim: return size >= lastSize_ && size - claimSeenAtSize_ >= kClaimPatienceBytes;
    default: return false;
    }
}

void HeldUpRotation::rotated(bool withoutClaim, std::int64_t size, std::uint64_t nowTickMs, std::wstring& notice) {
    if (!active_) {
        return;
    }
    active_ = false;
    const std::uint64_t lastedMs = nowTickMs - sinceTickMs_;
    // A short episode leaves `notice` untouched, unless the claim was bypassed.
    if (!withoutClaim && lastedMs < kHeldUpNoticeMs) {
        return;
    }
    // Under a second it is said in milliseconds, never as "0 s".
    wchar_t duration[kDurationChars];
    if (lastedMs < 1000) {
        _snwprintf_s(duration, kDurationChars, _TRUNCATE, kDurationMsFormat, static_cast<unsigned long>(lastedMs));
    } else {
        // Whole seconds, rounded down: 1999 ms is given as 1.
        _snwprintf_s(duration, kDurationChars, _TRUNCATE, kDurationSecondsFormat,
                     static_cast<unsigned long>(lastedMs / 1000));
    }
    wchar_t message[kNoticeChars];
    _snwprintf_s(message, kNoticeChars, _TRUNCATE, kRotationHeldUpFormat, duration, words(reason_),
                 static_cast<unsigned long>(size / (1024 * 1024)));
    notice = message;
}

}  // namespace yarv::targets
