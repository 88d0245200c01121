// A reader holds the pending backup (the backup the log still begins with:
// a host that came up on a log past the limit copied one slice of it and
// went) open with read sharing only, for 10 s, while busy writers write:
// the live log should stay bounded meanwhile and come back after.
// The control is the same run with the backup left alone.
#include "FigureProcess.h"
#include "FigureRunParts.h"
#include "RotationFigureRuns.h"
#include "WriterFleet.h"

#include "LogAudit.h"
#include "LogFiller.h"
#include "SizeMonitor.h"

#include "ScopedTempFolder.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <cstdio>

namespace bench {
namespace {

// Past the start-up slice: the host that comes up copies one slice and leaves the rest.
constexpr long long kLogBeforeBytes = 15LL * 1024 * 1024;
constexpr unsigned long kHeldMs = 10000;
constexpr unsigned long kAfterMs = 10000;
constexpr unsigned long kHostEndWaitMs = 60000;
constexpr unsigned kProcesses = 3;
constexpr unsigned kThreads = 2;
// A millisecond's pause after this many records of a thread: busy hosts,
// which the rotation keeps up with when nothing holds the backup (see the control).
constexpr unsigned kPace = 10;

bool attempt(FigureTable& table, bool control) {
    testing_support::ScopedTempFolder temp;
    // Opened on an empty log: their rotations are the usual ones, not start-up slices.
    WriterFleet writers({L"w", kProcesses, kThreads, kPace, false}, temp.path());
    if (!writers.ready()) {
        std::fprintf(stderr, "held backup: the writers did not start\n");
        return false;
    }
    const unsigned filler = stress::appendFillerRecords(temp.file(kFigureLog), kLogBeforeBytes);
    FigureProcess host(L"one-call");
    const bool hostEnded = host.wait(kHostEndWaitMs) == 0;
    const std::vector<std::wstring> backups = stress::backupNames(temp.path(), kFigureLog);
    // Pending: a backup was made and the log was not emptied after it.
    const bool pending = hostEnded && backups.size() == 1 && listedBytes(temp.file(kFigureLog)) >= kLogBeforeBytes;
    table.sample("a pending backup was made before the writers went (1 yes)", "", control, pending ? 1 : 0);
    platform::UniqueHandle reader;
    if (!control && !backups.empty()) {
        reader.reset(::CreateFileW(temp.file(backups.front()).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    table.sample("the reader held it open (1 yes)", "", control, reader.valid() ? 1 : 0);

    stress::SizeMonitor during(temp.file(kFigureLog));
    writers.go();
    ::Sleep(kHeldMs);
    const long long whenLetGo = listedBytes(temp.file(kFigureLog));
    reader.reset();
    during.stop();
    stress::SizeMonitor after(temp.file(kFigureLog));
    ::Sleep(kAfterMs);
    const long long atEnd = listedBytes(temp.file(kFigureLog));
    after.stop();
    const bool ended = writers.stop();
    std::map<std::wstring, unsigned> written = writers.written();
    written[L"fill"] = filler;
    const FigureAudit audit = auditFigures(temp.path(), kFigureLog, written);

    table.sample("live log, largest while the backup was held", "x limit", control, inLimits(during.largest()));
    table.sample("live log when it was let go", "x limit", control, inLimits(whenLetGo));
    table.sample("live log, largest in the 10 s after", "x limit", control, inLimits(after.largest()));
    table.sample("live log 10 s after", "x limit", control, inLimits(atEnd));
    sampleAudit(table, control, audit);
    table.sample("every writer ended and reported (1 yes)", "", control, ended ? 1 : 0);
    return true;
}

}  // namespace

int heldBackupRun(const stress::StressOptions& options) {
    const unsigned runs = options.number(L"runs", 3);
    FigureTable table("held pending backup: a reader holds it open sharing reading only for " +
                      std::to_string(kHeldMs / 1000) + " s, " + std::to_string(kProcesses) + "x" +
                      std::to_string(kThreads) + " writers (1 ms after every 10 records); control: the backup left alone");
    return besideControl(table, "held backup", runs, attempt) ? 0 : 1;
}

}  // namespace bench
