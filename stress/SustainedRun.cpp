// P processes of T threads write numbered records at full speed for S
// seconds: the rotation has to keep up with whatever the disk takes. Lost
// or doubled records fail the run; the sizes and drops are aims.
#include "FollowerBeside.h"
#include "LogFiller.h"
#include "MutexPeer.h"
#include "PlacementAudit.h"
#include "Runs.h"
#include "SizeMonitor.h"
#include "StressConstants.h"
#include "StressReport.h"
#include "TimedWriters.h"

#include "FileContents.h"
#include "ScopedTempFolder.h"

#include "platform/UniqueHandle.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace stress {
namespace {

// Something of another process's that takes the name the rotation needs:
// its claim (an event, a mutex, a semaphore of its name) or its copy's (a folder).
platform::UniqueHandle squat(const std::wstring& kind, const std::wstring& folder, const std::wstring& log) {
    const std::wstring claim = log + kRotationCopySuffix;
    if (kind == L"event") {
        return platform::UniqueHandle(::CreateEventW(nullptr, TRUE, FALSE, claim.c_str()));
    }
    if (kind == L"mutex") {
        return platform::UniqueHandle(::CreateMutexW(nullptr, FALSE, claim.c_str()));
    }
    if (kind == L"semaphore") {
        return platform::UniqueHandle(::CreateSemaphoreW(nullptr, 1, 1, claim.c_str()));
    }
    if (kind == L"folder") {
        ::CreateDirectoryW((folder + claim).c_str(), nullptr);
    }
    return platform::UniqueHandle();
}

// The anchor of a hold under the mutex: copying a file of twice the limit here, in ms.
double copyOfTwiceTheLimitMs(const std::wstring& folder) {
    const std::wstring from = folder + L"anchor-from.log";
    const std::wstring to = folder + L"anchor-to.log";
    appendFillerRecords(from, 2 * kRotationSizeBytes);
    LARGE_INTEGER frequency, start, end;
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    ::CopyFileW(from.c_str(), to.c_str(), FALSE);
    ::QueryPerformanceCounter(&end);
    ::DeleteFileW(from.c_str());
    ::DeleteFileW(to.c_str());
    return 1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int sustainedRun(const StressOptions& options) {
    using Clock = std::chrono::steady_clock;
    const WriterShape shape{options.number(L"processes", 4), options.number(L"threads", 8), kDefaultLetters, 0,
                            options.text(L"log", kLogName)};
    const unsigned long seconds = options.number(L"seconds", 5);
    const std::wstring squatter = options.text(L"squat", L"none");
    StressReport report("sustained: " + std::to_string(shape.processes) + " processes x " +
                        std::to_string(shape.threads) + " threads, " + std::to_string(seconds) +
                        " s at full speed" + (squatter == L"none" ? "" : ", the rotation's name squatted by " +
                                                                          testing_support::toUtf8(squatter)));
    const long long bound = 2 * kRotationSizeBytes;

    testing_support::ScopedTempFolder temp;
    const bool measureWaits = options.number(L"peer-waits", 0) != 0;
    const double anchorMs = measureWaits ? copyOfTwiceTheLimitMs(temp.path()) : 0;
    const platform::UniqueHandle squatting = squat(squatter, temp.path(), shape.log);
    std::unique_ptr<MutexPeer> peer = measureWaits ? std::make_unique<MutexPeer>(shape.log) : nullptr;
    TimedWriters writers(temp.path(), shape);
    if (!writers.ready()) {
        report.check("every writer started", false);
        report.print();
        return 1;
    }
    std::unique_ptr<FollowerBeside> follower;
    if (options.number(L"follow", 0) != 0) {
        follower = std::make_unique<FollowerBeside>(temp.path());
        if (!follower->started()) {
            report.check("the follower started", false);
        }
        ::Sleep(500);  // it has read the (empty) folder and waits for the log
    }
    SizeMonitor live(temp.file(shape.log));
    const auto started = Clock::now();
    writers.go();
    ::Sleep(seconds * 1000);
    std::string failure;
    const bool ended = writers.stop(failure);
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    live.stop();
    if (peer) {
        peer->stop();
    }
    const PlacementAudit audit = auditPlacements(temp.path(), shape.log, writers.written(), bound);
    const long long largestLive = std::max(live.largest(), audit.liveBytes);

    reportPlacements(report, audit);
    if (follower && follower->started()) {
        follower->finish(report);
    }
    char rate[32];
    std::snprintf(rate, sizeof rate, "%.1f", elapsed > 0 ? static_cast<double>(audit.totalBytes) / elapsed / 1e6 : 0);
    report.figure("seconds until every writer had ended", static_cast<unsigned long long>(elapsed + 0.5));
    report.figure("MB/s into the log and its backups", rate);
    report.figure("live file, largest seen (polled every ms)", againstLimit(largestLive));
    report.figure("live file at the end", againstLimit(audit.liveBytes));
    report.figure("largest backup", againstLimit(audit.log.largestBackupBytes));
    report.figure("backups of 2x the limit or more", audit.backupsOverBound);
    if (peer) {
        char waits[64];
        std::snprintf(waits, sizeof waits, "%.1f (%.1f)", peer->longestMs(), anchorMs);
        report.figure("a peer's longest wait for the mutex, ms (anchor: copying 2x the limit before the run)", waits);
    }
    report.check("0 records in two files (or twice in one)", audit.doubled == 0 && audit.repeated == 0,
                 numberText(audit.doubled) + " doubled, " + numberText(audit.repeated) + " twice in a file");
    report.check("every writer ended by itself", ended, failure);
    report.aim("the live file stays below 2x the limit", largestLive < bound, againstLimit(largestLive));
    report.aim("every backup below 2x the limit", audit.backupsOverBound == 0,
               numberText(audit.backupsOverBound) + " not; largest " + againstLimit(audit.log.largestBackupBytes));
    report.print();
    return report.passed() ? 0 : 1;
}

}  // namespace stress
