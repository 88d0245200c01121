#pragma once

#include "check/Ledger.h"
#include "fs/SimFileSystem.h"
#include "kernel/SimObjects.h"
#include "kernel/World.h"
#include "logformat/LogFormat.h"
#include "logging/targets/LogTargetConstants.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim {

// The bounds the log keeps whatever its neighbours do, checked after every
// step of a schedule and at its end.
//
// After every step:
// - no hold of the log's mutex by our writers does more than
//   kMutexWorkBoundBytes of file reads and writes, however large the log
//   (the rotation's proof and tail, a batch) (the most of any hold, said at the end);
// - the live log stays under kLogSizeBound whenever one of our processes
//   could rotate it (alive, not stalled, making the calls that rotate, the
//   volume has room for a copy, and no reader maps the log, which then can
//   be backed up but not emptied); a log found past it (left by others), or
//   past the limit when one of ours comes to rotate it, is back under it
//   within kOverBoundGraceMs of such time;
// - a backup held against writers of the older rule is let go within
//   kHoldBoundMs of being taken, time its process was stalled not counted.
// At the end:
// - every record whose append returned is in exactly one file, once, in its
//   writer's order, unless a user took it out;
// - no file holds a line that is neither a record nor a user's nor a notice
//   (no line of two halves, no cut line).
class Invariants {
public:
    // The largest hold of ours is the rotation's last step: the proof reads
    // the log's first bytes and those before the copy's end, the tail is read
    // and written (at most kLastStepTailBytes each way), and the emptied log
    // gets its mark. A batch of records writes far less.
    static constexpr std::uint64_t kMutexWorkBoundBytes =
        2 * static_cast<std::uint64_t>(yarv::targets::kLastStepTailBytes) + 2 * yarv::targets::kBackupEndCheckBytes +
        sizeof trelm::kUtf16LeMark;
    static constexpr std::int64_t kLogSizeBound = 25 * 1024 * 1024;  // 2.5 x the 10 MiB limit
    static constexpr std::uint64_t kOverBoundGraceMs = 3000;
    static constexpr std::uint64_t kHoldBoundMs = 2500;

    // Whether a process of ours makes the calls in which our rotation runs:
    // it has started, has not begun its end, and writes records or has a
    // rotation under way. Our code runs only in a host's calls and in what
    // they start: a host that has ended its records, or whose end has
    // stopped its rotation, rotates nothing, however long it stays alive.
    using MakesCalls = std::function<bool(int process)>;

    Invariants(World& world, SimFileSystem& files, SimObjects& objects, const Ledger& ledger, std::wstring folder,
               const std::vector<int>& ourProcesses, MakesCalls makesCalls);

    // After a step; findings accumulate.
    void afterStep();
    // At the end of the schedule.
    void atEnd(bool ended);

    const std::vector<std::string>& findings() const { return findings_; }
    std::int64_t peakLogBytes() const { return peakLog_; }

    // A hold against the older rule opened or closed (from the file seam).
    void holdOpened(int process, HANDLE handle, std::uint64_t atMs);
    void holdClosed(HANDLE handle);

private:
    void say(const std::string& finding);
    bool ourRotationCouldRun(std::int64_t logSize) const;
    void afterStepHolds();
    bool ourProcessRuns() const;
    struct Hold;
    void checkHold(const Hold& hold);

    World& world_;
    SimFileSystem& files_;
    SimObjects& objects_;
    const Ledger& ledger_;
    std::wstring folder_;
    const std::vector<int>& ours_;
    MakesCalls makesCalls_;
    std::vector<std::string> findings_;
    bool saidSize_ = false;
    bool saidOdd_ = false;
    bool wasUnderBound_ = false;
    std::uint64_t overSinceMs_ = 0;
    bool couldRunBefore_ = false;
    // When one of ours came to rotate a log that others had left past the limit (0: none such).
    std::uint64_t foundSinceMs_ = 0;
    bool saidHold_ = false;
    std::int64_t peakLog_ = 0;
    struct Hold {
        int process;
        HANDLE handle;
        std::uint64_t sinceMs;
        std::uint64_t stalledMsAtOpen;
    };
    std::vector<Hold> holds_;
};

}  // namespace sim
