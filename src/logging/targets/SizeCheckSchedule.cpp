#include "logging/targets/SizeCheckSchedule.h"

#include "logging/targets/LogTargetConstants.h"

namespace yarv::targets {

void SizeCheckSchedule::restart(std::int64_t now) {
    lastCheck_ = now;
    lastRecord_ = now;
    bytesSinceCheck_ = 0;
}

bool SizeCheckSchedule::onHold() const {
    return failed_ && lastRecord_ - failedAt_ < holdSeconds_ &&
           (hold_ == Hold::Seconds || bytesSinceCheck_ < kSizeCheckBytes);
}

bool SizeCheckSchedule::due() {
    // A clock set back starts the intervals afresh instead of suspending them.
    if (lastRecord_ < lastCheck_) {
        lastCheck_ = lastRecord_;
    }
    if (failed_ && lastRecord_ < failedAt_) {
        failedAt_ = lastRecord_;
    }
    if (onHold()) {
        return false;
    }
    // A time far ahead of the last check also lands here and restarts the interval.
    if (failed_ || lastRecord_ - lastCheck_ >= kSizeCheckIntervalSeconds ||
        bytesSinceCheck_ >= kSizeCheckBytes) {
        lastCheck_ = lastRecord_;
        bytesSinceCheck_ = 0;
        return true;
    }
    return false;
}

void SizeCheckSchedule::wrote(std::int64_t lastSecond, std::uint64_t bytes) {
    lastRecord_ = lastSecond;
    bytesSinceCheck_ += bytes;
}

void SizeCheckSchedule::rotationFailed(std::int64_t holdSeconds, Hold hold) {
    failed_ = true;
    failedAt_ = lastRecord_;
    holdSeconds_ = holdSeconds;
    hold_ = hold;
    bytesSinceCheck_ = 0;
}

void SizeCheckSchedule::fileFine() {
    failed_ = false;
    bytesSinceCheck_ = 0;
}

}  // namespace yarv::targets
