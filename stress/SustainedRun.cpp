// P processes of T threads write numbered records at full speed for S
// seconds: the rotation has to keep up with whatever the disk takes. Lost
// or doubled records fail the run; the sizes and drops are aims.
#include "FollowerBeside.h"
#include "PlacementAudit.h"
#include "Runs.h"
#include "SizeMonitor.h"
#include "StressConstants.h"
#include "StressReport.h"
#include "TimedWriters.h"

#include "ScopedTempFolder.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace stress {

int sustainedRun(const StressOptions& options) {
    using Clock = std::chrono::steady_clock;
    // The 0 is the pace: no thread pauses between records. With the defaults, 4 processes of 8
    // threads make 32 writing threads.
    const WriterShape shape{options.number(L"processes", 4), options.number(L"threads", 8), kDefaultLetters, 0,
                            options.text(L"log", kLogName)};
    const unsigned long seconds = options.number(L"seconds", 5);
    StressReport report("sustained: " + std::to_string(shape.processes) + " processes x " +
                        std::to_string(shape.threads) + " threads, " + std::to_string(seconds) + " s at full speed");
    const long long bound = 2 * kRotationSizeBytes;

    testing_support::ScopedTempFolder temp;
    TimedWriters writers(temp.path(), shape);
    // Returns before go(), so nothing is measured or audited with only part of the writers.
    if (!writers.ready()) {
        report.check("every writer started", false);
        report.print();
        return 1;
    }
    std::unique_ptr<FollowerBeside> follower;
    if (options.number(L"follow", 0) != 0) {
        follower = std::make_unique<FollowerBeside>(temp.path());
        // A follower that did not start fails the run, but the writers still go and their figures
        // are reported.
        if (!follower->started()) {
            report.check("the follower started", false);
        }
        ::Sleep(500);  // it has read the (empty) folder and waits for the log
    }
    // Polling begins before go() so that the log's growth is watched from the start.
    SizeMonitor live(temp.file(shape.log));
    const auto started = Clock::now();
    writers.go();
    ::Sleep(seconds * 1000);
    std::string failure;
    const bool ended = writers.stop(failure);
    // Includes the time stop() waited, since writers may still write until they end; the rate
    // below divides the bytes by all of it.
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    live.stop();
    // The audit has to come after stop(): until then the files and the writers' counts can still
    // change.
    const PlacementAudit audit = auditPlacements(temp.path(), shape.log, writers.written(), bound);
    // A peak between two polls can be missed, so the size at the end is taken in as well.
    const long long largestLive = std::max(live.largest(), audit.liveBytes);

    reportPlacements(report, audit);
    if (follower && follower->started()) {
        follower->finish(report);
    }
    char rate[32];
    // Decimal megabytes, not MiB: 300000000 bytes in 6 s print as 50.0.
    std::snprintf(rate, sizeof rate, "%.1f", elapsed > 0 ? static_cast<double>(audit.totalBytes) / elapsed / 1e6 : 0);
    // Adding 0.5 before the cast rounds to the nearest second: 5.6 becomes 6, 5.4 becomes 5.
    report.figure("seconds until every writer had ended", static_cast<unsigned long long>(elapsed + 0.5));
    report.figure("MB/s into the log and its backups", rate);
    report.figure("live file, largest seen (polled every ms)", againstLimit(largestLive));
    report.figure("live file at the end", againstLimit(audit.liveBytes));
    report.figure("largest backup", againstLimit(audit.log.largestBackupBytes));
    report.figure("backups of 2x the limit or more", audit.backupsOverBound);
    report.check("0 records in two files (or twice in one)", audit.doubled == 0 && audit.repeated == 0,
                 numberText(audit.doubled) + " doubled, " + numberText(audit.repeated) + " twice in a file");
    report.check("every writer ended by itself", ended, failure);
    // Aims do not enter passed(), so a missed one does not change the exit code. A file of exactly
    // twice the limit misses.
    report.aim("the live file stays below 2x the limit", largestLive < bound, againstLimit(largestLive));
    report.aim("every backup below 2x the limit", audit.backupsOverBound == 0,
               numberText(audit.backupsOverBound) + " not; largest " + againstLimit(audit.log.largestBackupBytes));
    report.print();
    return report.passed() ? 0 : 1;
}

}  // namespace stress
