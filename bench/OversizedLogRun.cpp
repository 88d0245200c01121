// A log of 300 MiB, as writers of the older rule leave it when no rotation
// of ours ran, in front of long-lived writers whose first call comes now:
// how long a call takes as the host sees it (timed in the writer), how many
// records are dropped, how large the live log grows, and the longest a peer
// that only takes the mutex waits for it (the work anyone does under it).
// The control is the same run on an empty log.
#include "FigureRunParts.h"
#include "RotationFigureRuns.h"
#include "Stopwatch.h"
#include "WriterFleet.h"

#include "LogFiller.h"
#include "MutexPeer.h"
#include "SizeMonitor.h"

#include "ScopedTempFolder.h"
#include "logformat/LogFormat.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <cstdio>

namespace bench {
namespace {

constexpr long long kOversizedBytes = 300LL * 1024 * 1024;
constexpr unsigned kProcesses = 4;
constexpr unsigned kThreads = 2;
constexpr unsigned kPace = 1;  // a millisecond's pause after every record: long-lived hosts, not a flood
constexpr unsigned long kWritingMs = 10000;

// The anchor: copying a file of the limit's size in the same folder, ms.
double copyOfTheLimitMs(const std::wstring& folder) {
    const std::wstring from = folder + L"anchor-from.log";
    const std::wstring to = folder + L"anchor-to.log";
    stress::appendFillerRecords(from, trelm::kRotationSizeBytes);
    const double ms = timeMs([&] { ::CopyFileW(from.c_str(), to.c_str(), FALSE); });
    ::DeleteFileW(from.c_str());
    ::DeleteFileW(to.c_str());
    return ms;
}

// The anchor of the last step's truncation: emptying a file of the oversized log's size, ms.
double emptyingOfTheOversizedMs(const std::wstring& folder) {
    const std::wstring path = folder + L"anchor-oversized.log";
    writeFiller(path, kOversizedBytes);
    const platform::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    const double ms = timeMs([&] {
        ::SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN);
        ::SetEndOfFile(file.get());
    });
    ::DeleteFileW(path.c_str());
    return ms;
}

bool attempt(FigureTable& table, bool control) {
    testing_support::ScopedTempFolder temp;
    table.sample("anchor: CopyFileW of 10 MiB in the log's folder", "ms", control, copyOfTheLimitMs(temp.path()));
    table.sample("anchor: emptying a 300 MiB file (SetEndOfFile)", "ms", control,
                 emptyingOfTheOversizedMs(temp.path()));
    const unsigned filler = control ? 0 : stress::appendFillerRecords(temp.file(kFigureLog), kOversizedBytes);
    table.sample("older-rule records in the log before the writers came", "records", control, filler);
    table.sample("the log before the writers came", "MiB", control, inMiB(listedBytes(temp.file(kFigureLog))));
    WriterFleet writers({L"w", kProcesses, kThreads, kPace, true}, temp.path());
    if (!writers.ready()) {
        std::fprintf(stderr, "oversized log: the writers did not start\n");
        return false;
    }
    stress::MutexPeer peer(kFigureLog);
    stress::SizeMonitor live(temp.file(kFigureLog));
    writers.go();
    ::Sleep(kWritingMs);
    const bool ended = writers.stop();
    peer.stop();
    live.stop();
    std::map<std::wstring, unsigned> written = writers.written();
    if (filler != 0) {
        written[L"fill"] = filler;  // the older rule's records: none may be lost or doubled either
    }
    const FigureAudit audit = auditFigures(temp.path(), kFigureLog, written);

    table.sample("a writer's longest call, its first (which opens the log) too", "ms", control, writers.longestCallMs());
    table.sample("a writer's longest call after its first", "ms", control, writers.longestLaterCallMs());
    table.sample("calls over the host bound (5 ms)", "calls", control, static_cast<double>(writers.callsOverBound()));
    table.sample("a peer's longest wait for the mutex (work under it)", "ms", control, peer.longestMs());
    table.sample("live log, largest seen (polled every ms)", "x limit", control, inLimits(live.largest()));
    sampleAudit(table, control, audit);
    table.sample("every writer ended and reported (1 yes)", "", control, ended ? 1 : 0);
    return true;
}

}  // namespace

int oversizedLogRun(const stress::StressOptions& options) {
    const unsigned runs = options.number(L"runs", 3);
    FigureTable table("oversized log: 300 MiB of older-rule records in front of " + std::to_string(kProcesses) + "x" +
                      std::to_string(kThreads) + " writers (1 ms after each record) for " +
                      std::to_string(kWritingMs / 1000) + " s; control: an empty log");
    return besideControl(table, "oversized log", runs, attempt) ? 0 : 1;
}

}  // namespace bench
