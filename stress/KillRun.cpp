// Writers killed while they own the log's mutex, and in the middle of a
// rotation's copy: the others must go on writing within a second and lose
// nothing, and no dated backup may be partial.
#include "ChildGroup.h"
#include "LogAudit.h"
#include "LogFiller.h"
#include "NumberedRecords.h"
#include "Runs.h"
#include "StressConstants.h"
#include "StressReport.h"

#include "ChildProcess.h"
#include "FileContents.h"
#include "ScopedTempFolder.h"

#include <windows.h>

#include <algorithm>
#include <map>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

namespace stress {
namespace {

using Clock = std::chrono::steady_clock;
using testing_support::ChildProcess;
using testing_support::NamedEvent;

// The survivors write slowly, so that the copy victim is the one that rotates
// and a held mutex does not push their queues past its bound.
constexpr unsigned kSurvivorPace = 4;
constexpr unsigned kSurvivorLetters = 300;
// While the copy victim comes up they write slower still: each survivor checks
// the size only after 1 MiB of its own, so the victim is the one to rotate.
constexpr unsigned kCopySurvivorPace = 1;
constexpr unsigned kCopySurvivorLetters = 100;

constexpr unsigned kVictimRecords = 50;
// The copy victim writes large records as fast as it can.
constexpr unsigned kCopyVictimLetters = 4000;
constexpr unsigned kFinisherRecords = 50;
// Each writer that comes up copies at most a slice of a log found full; this
// many are started at most, one after the other, until the log is emptied.
constexpr unsigned kFinishersAtMost = 12;
constexpr unsigned kCopyAttempts = 5;
constexpr unsigned long kCopyWatchMs = 30000;
// After the kill, a copy that had only to be renamed would be gone by then.
constexpr unsigned long kCopySettleMs = 300;
constexpr unsigned long kWriteOnMs = 200;

struct Shape {
    unsigned writers;
    unsigned threads;
    unsigned long holdMs;
    // The log is grown past the limit to this many MiB before the copy victim
    // comes up, so that its copy lasts long enough for the kill to land inside it.
    unsigned long copyMiB;
    std::wstring log;  // the log's file name
};

// What one round left, checked the same way for both kinds of kill.
struct Round {
    bool started = false;
    bool killedInPlace = false;  // the kill met the mutex held, or the copy under way
    double writingOnMs = -1;     // from before the kill until the log grew again
    bool survivorsOk = false;
    std::string childFailure;
    unsigned long long expected = 0;
    unsigned long long lost = 0;      // survivors' records missing or repeated
    unsigned long long victimRepeated = 0;
    LogSetSummary log;
    bool strayCopyAtEnd = false;
};

// Survivors that write until they are told to stop.
bool startSurvivors(ChildGroup& group, const Shape& shape, const NamedEvent& stop, unsigned pace,
                    unsigned letters) {
    for (unsigned w = 0; w < shape.writers; ++w) {
        if (!group.start(L"write-records",
                         {L"--tag", L"s" + std::to_wstring(w), L"--threads", std::to_wstring(shape.threads),
                          L"--records", kEndless, L"--letters", std::to_wstring(letters), L"--pace",
                          std::to_wstring(pace), L"--stop", stop.name(), L"--log", shape.log})) {
            return false;
        }
    }
    if (!group.allReady()) {
        return false;
    }
    group.go();
    return true;
}

// Milliseconds until the live log grows past `size`, or -1 when it does not within the bound.
double msUntilGrowth(const std::wstring& log, long long size, Clock::time_point since) {
    while (Clock::now() - since < std::chrono::milliseconds(kChildStartWaitMs)) {
        if (testing_support::fileSize(log) > size) {
            return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
        }
        ::Sleep(0);
    }
    return -1;
}

void stopAndAudit(ChildGroup& group, NamedEvent& stop, const std::wstring& folder, const std::wstring& log,
                  const std::wstring& victimTag,
                  Round& round, const std::map<std::wstring, unsigned>& parentWritten = {}) {
    ::Sleep(kWriteOnMs);
    stop.set();
    round.survivorsOk = group.waitAll(round.childFailure);
    SequenceTally tally;
    round.log = summarize(auditLogSet(folder, log, [&](std::size_t, const std::wstring&, const RecordFields* f) {
        std::wstring tag;
        unsigned n = 0;
        if (f != nullptr && parseNumberedMessage(f->message, tag, n)) {
            tally.see(tag, n);
        }
    }));
    auto written = group.writtenCounts();
    written.insert(parentWritten.begin(), parentWritten.end());
    for (const auto& [tag, count] : written) {
        const auto writer = tally.result(tag, count);
        round.expected += count;
        round.lost += writer.missing + writer.repeated;
    }
    // The victim's last records may die with it, but none may come twice.
    round.victimRepeated = tally.result(victimTag, 0).repeated;
    round.strayCopyAtEnd = testing_support::fileExists(folder + log + kRotationCopySuffix);
}

Round killOwner(const Shape& shape, unsigned index) {
    testing_support::ScopedTempFolder temp;
    Round round;
    ChildGroup group(temp.path());
    NamedEvent stop(testing_support::uniqueName(L"halvex-stress-stop"));
    if (!startSurvivors(group, shape, stop, kSurvivorPace, kSurvivorLetters)) {
        return round;
    }
    const std::wstring victimTag = L"owner" + std::to_wstring(index);
    NamedEvent held(testing_support::uniqueName(L"halvex-stress-held"));
    ChildProcess owner(kSelf, {L"hold-mutex", L"--tag", victimTag, L"--records", std::to_wstring(kVictimRecords),
                               L"--held", held.name(), L"--log", shape.log});
    round.started = owner.started() && held.wait(kChildStartWaitMs);
    if (!round.started) {
        return round;
    }
    ::Sleep(shape.holdMs);
    const long long sizeAtKill = testing_support::fileSize(temp.file(shape.log));
    round.killedInPlace = owner.wait(0) == -1;  // still alive, still owning the mutex
    // Timed from before the kill: the take-over includes the time the kill takes.
    const auto killed = Clock::now();
    owner.kill();
    round.writingOnMs = msUntilGrowth(temp.file(shape.log), sizeAtKill, killed);
    stopAndAudit(group, stop, temp.path(), shape.log, victimTag, round);
    return round;
}

// One attempt at killing a writer in the middle of its copy; not every
// attempt lands inside it.
Round killCopier(const Shape& shape, unsigned index) {
    testing_support::ScopedTempFolder temp;
    Round round;
    ChildGroup group(temp.path());
    NamedEvent stop(testing_support::uniqueName(L"halvex-stress-stop"));
    if (!startSurvivors(group, shape, stop, kCopySurvivorPace, kCopySurvivorLetters)) {
        return round;
    }
    const unsigned fillers = appendFillerRecords(temp.file(shape.log), static_cast<long long>(shape.copyMiB) << 20);
    const std::wstring victimTag = L"copier" + std::to_wstring(index) + L"t0";
    ChildProcess copier(kSelf, {L"write-records", L"--tag", L"copier" + std::to_wstring(index), L"--records",
                                kEndless, L"--letters", std::to_wstring(kCopyVictimLetters), L"--log", shape.log},
                        temp.file(L"copier.txt"));
    round.started = copier.started();
    const std::wstring copy = temp.file(shape.log + kRotationCopySuffix);
    const auto watching = Clock::now();
    while (round.started && !testing_support::fileExists(copy) &&
           Clock::now() - watching < std::chrono::milliseconds(kCopyWatchMs)) {
        // No pause: the kill has to land while the copy is under way.
    }
    // The copy is made without the mutex (only the rotation's last step
    // takes it, briefly), so the others never wait for the copier: the log
    // growing again after the kill shows that a copy cut short holds nobody
    // up, not a take-over of the mutex.
    const long long sizeAtKill = testing_support::fileSize(temp.file(shape.log));
    const auto killed = Clock::now();
    copier.kill();
    round.writingOnMs = msUntilGrowth(temp.file(shape.log), sizeAtKill, killed);
    ::Sleep(kCopySettleMs);
    // Landed inside the copy: the copy is still there and the log was not emptied.
    round.killedInPlace = testing_support::fileExists(copy) && sizeAtKill >= kRotationSizeBytes;

    // Writers that come up next find the log over the limit and rotate it,
    // a slice each at start-up, going on from what the killed one left.
    std::map<std::wstring, unsigned> expected{{L"fill", fillers}};
    for (unsigned n = 0; n < kFinishersAtMost && (n == 0 || testing_support::fileSize(temp.file(shape.log)) >=
                                                                 kRotationSizeBytes);
         ++n) {
        const std::wstring tag = L"finisher" + std::to_wstring(n);
        ChildProcess finisher(kSelf, {L"write-records", L"--tag", tag, L"--records", std::to_wstring(kFinisherRecords),
                                      L"--log", shape.log},
                              temp.file(tag + L".txt"));
        if (finisher.wait(kChildRunWaitMs) != 0) {
            round.childFailure = "a writer after the kill did not end";
        }
        expected[tag + L"t0"] = kFinisherRecords;
    }
    stopAndAudit(group, stop, temp.path(), shape.log, victimTag, round, expected);
    return round;
}

struct Tally {
    unsigned rounds = 0;
    unsigned landed = 0;
    double slowestWritingOnMs = 0;
    bool allWroteOn = true;
    bool allStarted = true;
    bool survivorsOk = true;
    unsigned long long expected = 0;
    unsigned long long lost = 0;
    unsigned long long victimRepeated = 0;
    unsigned long long badLines = 0;
    unsigned long long backups = 0;
    unsigned long long partialBackups = 0;
    bool strayCopy = false;
    std::string failure;

    void add(const Round& round) {
        ++rounds;
        allStarted = allStarted && round.started;
        if (!round.killedInPlace) {
            return;  // counted only where the kill landed where it was aimed
        }
        ++landed;
        allWroteOn = allWroteOn && round.writingOnMs >= 0;
        slowestWritingOnMs = std::max(slowestWritingOnMs, round.writingOnMs);
        survivorsOk = survivorsOk && round.survivorsOk && round.childFailure.empty();
        failure += round.childFailure;
        expected += round.expected;
        lost += round.lost;
        victimRepeated += round.victimRepeated;
        badLines += round.log.badLines;
        backups += round.log.backups;
        partialBackups += round.log.partialBackups;
        strayCopy = strayCopy || round.strayCopyAtEnd;
    }
};

// What the others' next write after the kill shows: for a killed owner,
// that one of them took the abandoned mutex over; for a killed copier, which
// held no mutex, that none of them was held up.
struct KillKind {
    std::string what;
    const char* writingOn;  // what the others did after the kill
    bool rotates;
};

// Timed: the others must write on within a second. Untimed (the test suite,
// on a machine that may be busy): they must at all.
void reportKills(StressReport& report, const KillKind& kind, const Tally& tally, bool timed) {
    const std::string& what = kind.what;
    report.figure(what + ": kills that landed / tried", numberText(tally.landed) + " / " + numberText(tally.rounds));
    char slowestMs[32];
    std::snprintf(slowestMs, sizeof slowestMs, "%.1f", tally.slowestWritingOnMs);
    report.figure(what + ": slowest until the others " + kind.writingOn + ", ms (from before the kill)", slowestMs);
    report.figure(what + ": records checked exactly once (others' and fillers')", tally.expected);
    report.check(what + ": every process started and the kill landed", tally.allStarted && tally.landed > 0);
    const std::string slowest = std::string("slowest ") + slowestMs + " ms";
    if (timed) {
        report.check(what + ": the others " + kind.writingOn + " within a second",
                     tally.allWroteOn && tally.slowestWritingOnMs < kTakeOverBoundMs, slowest);
    } else {
        report.check(what + ": the others " + kind.writingOn, tally.allWroteOn, slowest);
    }
    report.check(what + ": the others lost nothing", tally.survivorsOk && tally.lost == 0,
                 numberText(tally.lost) + " lost or repeated" + (tally.failure.empty() ? "" : ", " + tally.failure));
    report.check(what + ": no record of the killed writer twice", tally.victimRepeated == 0);
    report.check(what + ": every line is a whole record", tally.badLines == 0, numberText(tally.badLines) + " bad");
    report.check(what + ": no dated backup is partial", tally.partialBackups == 0,
                 numberText(tally.partialBackups) + " of " + numberText(tally.backups));
    if (kind.rotates) {
        report.check(what + ": the next rotation completes and clears the copy", !tally.strayCopy);
    }
}

}  // namespace

int killRun(const StressOptions& options) {
    const Shape shape{options.number(L"writers", 3), options.number(L"threads", 2), options.number(L"hold-ms", 200),
                      options.number(L"copy-mib", 64), options.text(L"log", kLogName)};
    const unsigned rounds = options.number(L"rounds", 3);
    StressReport report("kills: " + std::to_string(shape.writers) + " writing processes of " +
                        std::to_string(shape.threads) + " threads, " + std::to_string(rounds) + " rounds");

    Tally owners;
    for (unsigned r = 0; r < rounds; ++r) {
        owners.add(killOwner(shape, r));
    }
    Tally copiers;
    for (unsigned r = 0; r < rounds; ++r) {
        const unsigned before = copiers.landed;
        for (unsigned attempt = 0; attempt < kCopyAttempts && copiers.landed == before; ++attempt) {
            copiers.add(killCopier(shape, r * kCopyAttempts + attempt));
        }
    }
    report.figure("mutex held before the kill, ms", shape.holdMs);
    report.figure("size of the log the copy victim rotates, MiB", shape.copyMiB);
    const bool timed = options.number(L"timed", 1) != 0;
    reportKills(report, {"owner killed", "took the mutex over", false}, owners, timed);
    reportKills(report, {"killed in a copy", "wrote on", true}, copiers, timed);
    report.print();
    return report.passed() ? 0 : 1;
}

}  // namespace stress
