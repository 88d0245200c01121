#pragma once

#include <cstdint>

namespace yarv::targets {

// When the writer looks at the log's size. Record time, not the clock,
// drives it: once kSizeCheckIntervalSeconds of record time has passed since
// the last check, and besides whenever this process has written
// kSizeCheckBytes since then. After a rotation that failed it holds off for
// a while, and then checks with the next batch. Pure logic.
class SizeCheckSchedule {
public:
    // At initialize: the check just made, at second `now`.
    void restart(std::int64_t now);
    // Before a batch, while the latest record time is still the previous
    // batch's: true when a check is due, which then counts as made.
    bool due();
    // After a batch: its last record's second and the bytes it wrote.
    void wrote(std::int64_t lastSecond, std::uint64_t bytes);
    // The outcome of the check: a rotation that failed holds the next one
    // off for `holdSeconds` of record time; with OrBytes, or until this
    // process has written kSizeCheckBytes, whichever comes first.
    enum class Hold { Seconds, SecondsOrBytes };
    void rotationFailed(std::int64_t holdSeconds, Hold hold = Hold::Seconds);
    void fileFine();

private:
    bool onHold() const;

    std::int64_t lastCheck_ = 0;
    std::int64_t lastRecord_ = 0;
    std::uint64_t bytesSinceCheck_ = 0;
    bool failed_ = false;
    std::int64_t failedAt_ = 0;
    std::int64_t holdSeconds_ = 0;
    Hold hold_ = Hold::Seconds;
};

}  // namespace yarv::targets
