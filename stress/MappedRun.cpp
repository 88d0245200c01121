// A reader maps the live log read-only for N seconds while P processes
// write paced numbered records: no truncation can succeed meanwhile. No
// record may have been copied into two backups; once the mapping is gone
// the log should come back below its bound (an aim).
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

namespace stress {
namespace {

// The mapping is made once the log holds this much, as a reader finds it.
constexpr long long kMapFromBytes = 1024 * 1024;
constexpr unsigned long kMapFromWaitMs = 30000;
// How long after the mapping ends the log must be back below its bound.
constexpr unsigned long kAfterMappingMs = 10000;

// A read-only view of a whole file, as a reader that maps the log holds it.
class MappedView {
public:
    explicit MappedView(const std::wstring& path)
        : file_(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
          mapping_(file_.valid() ? ::CreateFileMappingW(file_.get(), nullptr, PAGE_READONLY, 0, 0, nullptr) : nullptr),
          view_(mapping_.valid() ? ::MapViewOfFile(mapping_.get(), FILE_MAP_READ, 0, 0, 0) : nullptr) {}
    ~MappedView() {
        if (view_ != nullptr) {
            ::UnmapViewOfFile(view_);
        }
    }
    MappedView(const MappedView&) = delete;
    MappedView& operator=(const MappedView&) = delete;

    bool valid() const { return view_ != nullptr; }

private:
    platform::UniqueHandle file_;
    platform::UniqueHandle mapping_;
    void* view_;
};

bool awaitSize(const std::wstring& path, long long bytes, unsigned long timeoutMs) {
    for (unsigned long waited = 0; waited < timeoutMs; waited += 10) {
        if (testing_support::fileSize(path) >= bytes) {
            return true;
        }
        ::Sleep(10);
    }
    return false;
}

}  // namespace

int mappedRun(const StressOptions& options) {
    const WriterShape shape{options.number(L"processes", 3), options.number(L"threads", 2), kDefaultLetters,
                            options.number(L"pace", 1), options.text(L"log", kLogName)};
    const unsigned long mappedSeconds = options.number(L"mapped-reader-seconds", 20);
    StressReport report("mapped: a reader maps the log for " + std::to_string(mappedSeconds) + " s; " +
                        std::to_string(shape.processes) + " processes x " + std::to_string(shape.threads) +
                        " threads write");
    const long long bound = 2 * kRotationSizeBytes;

    testing_support::ScopedTempFolder temp;
    const std::wstring live = temp.file(shape.log);
    TimedWriters writers(temp.path(), shape);
    if (!writers.ready()) {
        report.check("every writer started", false);
        report.print();
        return 1;
    }
    writers.go();
    bool mapped = false;
    long long whenUnmapped = 0;
    long long largestMapped = 0;
    if (awaitSize(live, kMapFromBytes, kMapFromWaitMs)) {
        SizeMonitor during(live);
        const MappedView view(live);
        mapped = view.valid();
        ::Sleep(mappedSeconds * 1000);
        whenUnmapped = testing_support::fileSize(live);
        during.stop();
        largestMapped = during.largest();
    }
    SizeMonitor after(live);
    ::Sleep(kAfterMappingMs);
    const long long tenSecondsAfter = testing_support::fileSize(live);
    after.stop();
    std::string failure;
    const bool ended = writers.stop(failure);
    const PlacementAudit audit = auditPlacements(temp.path(), shape.log, writers.written(), bound);

    reportPlacements(report, audit);
    report.figure("pause of 1 ms after records of each thread (0: none)", shape.pace);
    report.figure("live file, largest seen while mapped", againstLimit(largestMapped));
    report.figure("live file when the mapping ended", againstLimit(whenUnmapped));
    report.figure("live file, largest seen in the 10 s after", againstLimit(after.largest()));
    report.figure("live file 10 s after the mapping ended", againstLimit(tenSecondsAfter));
    report.figure("largest backup", againstLimit(audit.log.largestBackupBytes));
    // While the log cannot be emptied its records stay in it after their
    // backup: a backup and the live log may share them, two backups never.
    report.check("0 records in two backups (or twice in one file)", audit.inTwoBackups == 0 && audit.repeated == 0,
                 numberText(audit.inTwoBackups) + " in two backups or more, " + numberText(audit.repeated) +
                     " twice in a file");
    report.check("every writer ended by itself", ended, failure);
    report.check("the log was mapped while it grew", mapped,
                 mapped ? "" : "no mapping of the live log could be made once it held 1 MiB");
    report.aim("the live file below 2x the limit 10 s after the mapping ended", tenSecondsAfter < bound,
               againstLimit(tenSecondsAfter));
    report.print();
    return report.passed() ? 0 : 1;
}

}  // namespace stress
