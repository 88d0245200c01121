// A copier stopped partway: the host whose rotation copies the log has
// every thread suspended from outside, as a debugger, a suspended machine
// or a starved process stops it, once its temporary copy holds a few MiB;
// the other hosts write on for longer than the claim's patience, so that a
// rotation of theirs overtakes it, and the log refills; then it goes on.
// Every record a call returned for must be in one file, once; the
// overtaking rotation's WARN should be in a file. The control is the same
// run with the copier left alone.
#include "FigureProcess.h"
#include "FigureRunParts.h"
#include "RotationFigureRuns.h"
#include "Stopwatch.h"
#include "WriterFleet.h"

#include "SizeMonitor.h"

#include "ScopedTempFolder.h"
#include "logformat/LogFormat.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <cstdio>

namespace bench {
namespace {

// The copier is stopped once its copy holds this much.
constexpr long long kStopAtCopyBytes = 2 * 1024 * 1024;
constexpr unsigned long kCopyStartWaitMs = 60000;
constexpr DWORD kLookEveryMs = 250;
// Longer than any hold of a process that runs (a batch, a last step).
constexpr DWORD kMutexLookMs = 500;
constexpr unsigned long kFirstBackupPollMs = 5;
// A copier whose copy ended before it could be stopped is made again, at most this often.
constexpr unsigned kCatchTries = 4;
// Longer than the others take to grow the log past twice the limit and the
// claim's patience beyond: they rotate without the claim meanwhile.
constexpr unsigned long kStalledMs = 4000;
constexpr unsigned long kAfterResumeMs = 3000;
constexpr unsigned kOtherProcesses = 3;
constexpr unsigned kOtherThreads = 2;
// A millisecond's pause after this many records of a thread: busy hosts,
// which the rotation keeps up with when nothing stops it (see the control).
constexpr unsigned kPace = 10;

struct Stop {
    bool reached = false;      // the copy was under way and held kStopAtCopyBytes
    long long copyBytes = -1;  // as the copier was stopped
    long long logBytes = -1;
    unsigned threads = 0;
    double suspendMs = 0;
    // The log's mutex could not be had for a while after: a thread of the
    // stopped process (its writer, or the copy's brief hold) was inside it.
    bool mutexHeld = false;
};

bool mutexHeldElsewhere() {
    const platform::UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, kFigureLog));
    const DWORD wait = ::WaitForSingleObject(mutex.get(), kMutexLookMs);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
        ::ReleaseMutex(mutex.get());
    }
    return wait == WAIT_TIMEOUT;
}

// Waits for the copier's second rotation (its first started the pool's
// thread that copies, which is known by then) and for its temporary copy to
// hold kStopAtCopyBytes, spinning (a copy takes milliseconds), and stops the
// copier there if `stall`.
Stop awaitCopy(const testing_support::ScopedTempFolder& temp, FigureProcess& copier, bool stall) {
    const std::wstring copy = temp.file(std::wstring(kFigureLog) + trelm::kWideRotationCopySuffix.text);
    const DWORD until = ::GetTickCount() + kCopyStartWaitMs;
    Stop stop;
    while (::GetTickCount() < until && backupCount(temp.path()) == 0) {
        ::Sleep(kFirstBackupPollMs);
    }
    copier.knowThreads();
    for (DWORD nextLook = ::GetTickCount() + kLookEveryMs; ::GetTickCount() < until;) {
        // Now and then, not at every spin (a look takes milliseconds, the copy not many more):
        // a copy made before it was seen has its backup already; a thread started since is opened.
        if (::GetTickCount() >= nextLook) {
            if (backupCount(temp.path()) > 1) {
                break;
            }
            copier.knowThreads();
            nextLook = ::GetTickCount() + kLookEveryMs;
        }
        if (listedBytes(copy) >= kStopAtCopyBytes) {
            const double start = counterMs();
            stop.threads = stall ? copier.suspend() : 0;
            stop.suspendMs = counterMs() - start;
            stop.mutexHeld = stall && mutexHeldElsewhere();
            stop.copyBytes = listedBytes(copy);
            stop.logBytes = listedBytes(temp.file(kFigureLog));
            // Stopped before its copy took its name: nothing of it is a backup yet.
            stop.reached = stop.copyBytes > 0 && backupCount(temp.path()) == 1;
            break;
        }
    }
    return stop;
}

// One try; `retry` when the copier was to be stopped but its copy was done
// before it could be (or was never seen), and this is not the last try.
bool tryOnce(FigureTable& table, bool control, bool lastTry, bool& retry) {
    testing_support::ScopedTempFolder temp;
    WriterFleet copier({L"s", 1, 1, kPace, false}, temp.path());
    WriterFleet others({L"o", kOtherProcesses, kOtherThreads, kPace, false}, temp.path());
    if (!copier.ready() || !others.ready()) {
        std::fprintf(stderr, "stalled copier: the writers did not start\n");
        return false;
    }
    // The copier fills the log alone: its own rotation is the one that copies it.
    copier.go();
    copier.process(0).knowThreads();
    const Stop stop = awaitCopy(temp, copier.process(0), !control);
    if (!control && !stop.reached && !lastTry) {
        retry = copier.stop() && others.stop();
        return retry;
    }
    stress::SizeMonitor live(temp.file(kFigureLog));
    others.go();
    ::Sleep(kStalledMs);
    const std::size_t backupsWhileStopped = backupCount(temp.path());
    copier.process(0).resume();
    ::Sleep(kAfterResumeMs);
    const bool ended = copier.stop() && others.stop();
    std::fprintf(stderr, "  %s: stopped with %.2f MiB copied of a %.2f MiB log%s; %zu backups while stopped\n",
                 control ? "control" : "case", inMiB(stop.copyBytes), inMiB(stop.logBytes),
                 stop.mutexHeld ? ", holding the mutex" : "", backupsWhileStopped);
    live.stop();
    std::map<std::wstring, unsigned> written = copier.written();
    for (const auto& [tag, count] : others.written()) {
        written[tag] = count;
    }
    const FigureAudit audit = auditFigures(temp.path(), kFigureLog, written);
    const bool copyLeft =
        listedBytes(temp.file(std::wstring(kFigureLog) + trelm::kWideRotationCopySuffix.text)) >= 0;

    table.sample("the copy was under way when the copier was stopped (1 yes)", "", control, stop.reached ? 1 : 0);
    table.sample("  threads of the copier suspended", "threads", control, stop.threads);
    table.sample("  suspending them took", "ms", control, stop.suspendMs);
    table.sample("  the copier held the log's mutex then (1 yes)", "", control, stop.mutexHeld ? 1 : 0);
    table.sample("  its copy then, as listed", "MiB", control, inMiB(stop.copyBytes));
    table.sample("  the log then", "MiB", control, inMiB(stop.logBytes));
    table.sample("backups made by the others while it was stopped", "files", control,
                 static_cast<double>(backupsWhileStopped));
    sampleAudit(table, control, audit);
    table.sample("held-up notices naming another process's rotation", "records", control, audit.heldUpByClaimNotices);
    table.sample("live log, largest seen from the stop on", "x limit", control, inLimits(live.largest()));
    table.sample("a temporary copy left at the end (1 yes)", "", control, copyLeft ? 1 : 0);
    table.sample("every writer ended and reported (1 yes)", "", control, ended ? 1 : 0);
    if (!control && !audit.firstHeldUpNotice.empty()) {
        std::fprintf(stderr, "  notice: %ls\n", audit.firstHeldUpNotice.c_str());
    }
    return true;
}

bool attempt(FigureTable& table, bool control) {
    for (unsigned tries = 1;; ++tries) {
        bool retry = false;
        const bool ran = tryOnce(table, control, tries == kCatchTries, retry);
        if (!retry) {
            table.sample("tries until the copier was stopped partway", "tries", control, tries);
            return ran;
        }
    }
}

}  // namespace

int stalledCopierRun(const stress::StressOptions& options) {
    const unsigned runs = options.number(L"runs", 4);
    FigureTable table("stalled copier: a copier's threads suspended " + std::to_string(kStalledMs) +
                      " ms with 2 MiB or more of its copy made, " + std::to_string(kOtherProcesses) + "x" +
                      std::to_string(kOtherThreads) + " other writers (1 ms after every 10 records); control: not suspended");
    return besideControl(table, "stalled copier", runs, attempt) ? 0 : 1;
}

}  // namespace bench
