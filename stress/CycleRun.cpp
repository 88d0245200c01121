// A host that loads the DLL only for a sign-in and frees it after, many
// times over: its handles and committed memory must stay flat, every
// cycle's records must be in the log and every sign-in at the broker, and no
// load, call or unload may hang. In every --held-every-th cycle a peer
// process holds the log's mutex during the call, so that the call's records
// are still queued when the DLL is freed; the peer lets go just before.
#include "Runs.h"
#include "StressConstants.h"
#include "StressReport.h"

#include "BrokerStandIn.h"
#include "ProcessMemory.h"

#include "ChildProcess.h"
#include "FileContents.h"
#include "LoadedLibrary.h"
#include "ScopedTempFolder.h"

#include "HalvexEventDispatcher.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace stress {
namespace {

using Clock = std::chrono::steady_clock;
using testing_support::uniqueName;

constexpr wchar_t kDllName[] = L"HalvexEventDispatcher.dll";
constexpr char kSigninExport[] = "broadcastHalvexEvent";
constexpr char kAppId[] = "halvex-stress";
constexpr char kCallerId[] = "cycles";
// Each cycle signs in with a status of its own, "cycle-<n>."; with the trace
// marker the payload, and so the status, is in the log.
constexpr wchar_t kStatusStart[] = L"cycle-";
constexpr wchar_t kStatusEnd = L'.';

// What a cycle may leave behind on average.
constexpr double kHandlesPerCycleBound = 1;
constexpr double kBytesPerCycleBound = 1024;
constexpr double kKiB = 1024;
// A cycle this long is hung, not slow.
constexpr double kHungCycleMs = 30000;
// The broker's own bound: a generous second a sign-in, and then some.
constexpr unsigned long kBrokerSecondsPerCycle = 1;
constexpr unsigned long kBrokerSpareSeconds = 120;
constexpr unsigned long kBrokerFinishMs = 30000;
// Records that a busy log held back are written by a timer of the system's
// thread pool, which keeps the DLL loaded until it has run: after the last
// cycle the DLL must be gone within this.
constexpr unsigned long kUnloadWaitMs = 30000;
constexpr unsigned long kUnloadPollMs = 10;

struct Shape {
    unsigned cycles;
    unsigned warmUp;
    unsigned heldEvery;  // 0: the peer never holds the mutex
};

std::string statusOf(unsigned cycle) { return "cycle-" + std::to_string(cycle) + "."; }

// The peer that holds the log's mutex on cue.
class MutexPeer {
public:
    MutexPeer()
        : take_(event(L"take")), taken_(event(L"taken")), release_(event(L"release")), released_(event(L"released")) {
        process_ = std::make_unique<testing_support::ChildProcess>(
            kSelf, std::vector<std::wstring>{L"hold-mutex-on-cue", L"--take", names_[0], L"--taken", names_[1],
                                             L"--release", names_[2], L"--released", names_[3], L"--parent",
                                             std::to_wstring(::GetCurrentProcessId())});
    }

    bool started() const { return process_->started(); }
    bool hold() { return signalAndWait(take_, taken_); }
    bool letGo() { return signalAndWait(release_, released_); }

private:
    platform::UniqueHandle event(const wchar_t* role) {
        names_.push_back(uniqueName(std::wstring(L"halvex-stress-") + role));
        return platform::UniqueHandle(::CreateEventW(nullptr, FALSE, FALSE, names_.back().c_str()));
    }
    static bool signalAndWait(const platform::UniqueHandle& signal, const platform::UniqueHandle& answer) {
        return ::SetEvent(signal.get()) && ::WaitForSingleObject(answer.get(), kChildStartWaitMs) == WAIT_OBJECT_0;
    }

    std::vector<std::wstring> names_;
    platform::UniqueHandle take_, taken_, release_, released_;
    std::unique_ptr<testing_support::ChildProcess> process_;
};

struct Durations {
    std::vector<double> load, call, unload, cycle;
};

struct Outcome {
    unsigned loadFailures = 0;
    unsigned refused = 0;  // calls that returned false
    unsigned peerFailures = 0;
    unsigned held = 0;
    unsigned flushedAtUnload = 0;  // held cycles whose records reached the file during FreeLibrary
    unsigned freshLoads = 0;       // measured cycles that found the DLL not loaded
    unsigned stayedLoaded = 0;     // held cycles after which the DLL did not go
    double longestHeldUnloadMs = 0;  // from FreeLibrary until the DLL was gone
    Durations times;
};

// The lowest free TLS slot: it climbs when loads leave slots taken (the
// thread library of the runtime took one at every load, and a process has
// only 1,088).
DWORD lowestFreeTlsSlot() {
    const DWORD slot = ::TlsAlloc();
    if (slot != TLS_OUT_OF_INDEXES) {
        ::TlsFree(slot);
    }
    return slot;
}

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Waits until no one holds the DLL any more; the milliseconds that took, or
// a negative number when it stayed loaded.
double waitUntilUnloaded(const std::wstring& dll) {
    const auto start = Clock::now();
    while (::GetModuleHandleW(dll.c_str()) != nullptr) {
        if (msSince(start) > kUnloadWaitMs) {
            return -1;
        }
        ::Sleep(kUnloadPollMs);
    }
    return msSince(start);
}

void runCycle(unsigned cycle, const std::wstring& dll, const std::wstring& log, MutexPeer* peer, Outcome& outcome,
              bool measured) {
    const bool held = peer != nullptr;
    if (held && !peer->hold()) {
        ++outcome.peerFailures;
    }
    const bool fresh = ::GetModuleHandleW(dll.c_str()) == nullptr;
    const auto start = Clock::now();
    testing_support::LoadedLibrary library(dll);
    const double loaded = msSince(start);
    const auto signin = library.function<BroadcastHalvexEventFunction>(kSigninExport);
    if (signin == nullptr) {
        ++outcome.loadFailures;
        if (held) {
            peer->letGo();
        }
        return;
    }
    const std::string status = statusOf(cycle);
    const auto called = Clock::now();
    outcome.refused += signin(kAppId, status.c_str(), kCallerId, nullptr, nullptr) ? 0 : 1;
    const double call = msSince(called);
    long long sizeBeforeUnload = 0;
    if (held) {
        if (!peer->letGo()) {
            ++outcome.peerFailures;
        }
        sizeBeforeUnload = testing_support::fileSize(log);
    }
    const auto unloading = Clock::now();
    library.free();
    const double unload = msSince(unloading);
    if (held) {
        ++outcome.held;
        outcome.flushedAtUnload += testing_support::fileSize(log) > sizeBeforeUnload ? 1 : 0;
        // Records held back may keep the DLL loaded until a timer has
        // written them; the next cycle is to load it afresh all the same.
        const double goneMs = waitUntilUnloaded(dll);
        outcome.stayedLoaded += goneMs < 0 ? 1 : 0;
        outcome.longestHeldUnloadMs = std::max(outcome.longestHeldUnloadMs, msSince(unloading));
    }
    if (measured) {
        outcome.freshLoads += fresh ? 1 : 0;
        outcome.times.load.push_back(loaded);
        outcome.times.call.push_back(call);
        outcome.times.unload.push_back(unload);
        outcome.times.cycle.push_back(msSince(start));
    }
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double longest(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

std::string decimalText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// How often each cycle's status appears in the log's records.
struct LogTally {
    std::map<unsigned, unsigned> statuses;
    std::size_t records = 0;
    std::size_t badLines = 0;
};

LogTally tallyLog(const std::wstring& path) {
    LogTally tally;
    const auto lines = testing_support::logLines(path);
    for (const std::wstring& line : lines) {
        ++tally.records;
        const std::size_t at = line.find(kStatusStart);
        if (at == std::wstring::npos) {
            continue;
        }
        std::size_t end = at + std::char_traits<wchar_t>::length(kStatusStart);
        unsigned cycle = 0;
        const std::size_t digits = end;
        while (end < line.size() && line[end] >= L'0' && line[end] <= L'9') {
            cycle = cycle * 10 + static_cast<unsigned>(line[end++] - L'0');
        }
        if (end == digits || end >= line.size() || line[end] != kStatusEnd) {
            ++tally.badLines;
            continue;
        }
        ++tally.statuses[cycle];
    }
    return tally;
}

}  // namespace

int cycleRun(const StressOptions& options) {
    const Shape shape{std::max(1ul, options.number(L"cycles", 1000)), std::max(1ul, options.number(L"warm-up", 20)),
                      options.number(L"held-every", 10)};
    StressReport report("cycles: load, sign in, unload, " + std::to_string(shape.cycles) + " times");

    testing_support::ScopedTempFolder temp;
    testing_support::writeBytes(temp.file(kTraceMarker), {});
    const std::wstring log = temp.file(kLogName);
    const std::wstring dll = testing_support::programFolder() + kDllName;
    const unsigned total = shape.warmUp + shape.cycles;

    bench::BrokerStandIn broker(temp.path());
    if (!report.check("the stand-in broker is serving",
                      broker.installed() && broker.start(total, total * kBrokerSecondsPerCycle + kBrokerSpareSeconds))) {
        report.print();
        return 1;
    }
    MutexPeer peer;
    if (!report.check("the peer that holds the mutex started", peer.started())) {
        report.print();
        return 1;
    }

    Outcome outcome;
    // The first loads bring up what stays in any host that loads a DLL at
    // all (the loader's and the system libraries' own state).
    // The last of them has the peer hold the mutex, so that the thread
    // pool is up before anything is measured.
    for (unsigned n = 0; n < shape.warmUp; ++n) {
        const bool held = shape.heldEvery != 0 && n + 1 == shape.warmUp;
        runCycle(n, dll, log, held ? &peer : nullptr, outcome, false);
    }
    const bool goneAfterWarmUp = waitUntilUnloaded(dll) >= 0;
    const std::size_t recordsPerCycle = shape.warmUp != 0 ? testing_support::logLines(log).size() / shape.warmUp : 0;
    const bench::MemorySample before = bench::sampleMemory();
    const DWORD tlsBefore = lowestFreeTlsSlot();
    bench::MemorySample halfway = before;
    for (unsigned k = 0; k < shape.cycles; ++k) {
        // A peer that missed a cue once is not waited for again: the check below fails anyway.
        const bool held =
            shape.heldEvery != 0 && k % shape.heldEvery == shape.heldEvery - 1 && outcome.peerFailures == 0;
        runCycle(shape.warmUp + k, dll, log, held ? &peer : nullptr, outcome, true);
        if (k + 1 == shape.cycles / 2) {
            halfway = bench::sampleMemory();
        }
    }
    const double unloadedAfterMs = waitUntilUnloaded(dll);
    const bench::MemorySample after = bench::sampleMemory();
    const DWORD tlsAfter = lowestFreeTlsSlot();
    const std::vector<std::string> received = broker.finish(kBrokerFinishMs);
    const LogTally tally = tallyLog(log);

    const double handlesPerCycle = (after.handles - before.handles) / shape.cycles;
    const double bytesPerCycle = (after.committedPrivateBytes - before.committedPrivateBytes) / shape.cycles;
    unsigned missing = 0;
    unsigned repeated = 0;
    for (unsigned n = 0; n < total; ++n) {
        const auto found = tally.statuses.find(n);
        const unsigned count = found == tally.statuses.end() ? 0 : found->second;
        missing += count == 0 ? 1 : 0;
        repeated += count > 1 ? 1 : 0;
    }

    report.figure("cycles measured (after the warm-up)", shape.cycles);
    report.figure("warm-up cycles, not measured", shape.warmUp);
    report.figure("cycles with the peer holding the mutex during the call", outcome.held);
    report.figure("of them, records written during FreeLibrary", outcome.flushedAtUnload);
    report.figure("longest wait from FreeLibrary until the DLL was gone, held cycles, ms",
                  decimalText(outcome.longestHeldUnloadMs));
    report.figure("cycles that loaded the DLL afresh", outcome.freshLoads);
    report.figure("ms until the DLL was gone after the last cycle (-1: never)", decimalText(unloadedAfterMs));
    report.figure("handles before the cycles", static_cast<unsigned long long>(before.handles));
    report.figure("handles halfway", static_cast<unsigned long long>(halfway.handles));
    report.figure("handles after the cycles", static_cast<unsigned long long>(after.handles));
    report.ratio("handles a cycle, on average", handlesPerCycle);
    report.figure("lowest free TLS slot before the cycles", tlsBefore);
    report.figure("lowest free TLS slot after the cycles", tlsAfter);
    report.ratio("committed private KiB a cycle, on average", bytesPerCycle / kKiB);
    report.ratio("committed private KiB growth, first half",
                 (halfway.committedPrivateBytes - before.committedPrivateBytes) / kKiB);
    report.ratio("committed private KiB growth, second half",
                 (after.committedPrivateBytes - halfway.committedPrivateBytes) / kKiB);
    report.figure("records in the log", tally.records);
    report.figure("records a cycle (from the warm-up)", recordsPerCycle);
    report.figure("sign-ins at the broker", received.size());
    report.figure("median load, ms", decimalText(median(outcome.times.load)));
    report.figure("median sign-in, ms", decimalText(median(outcome.times.call)));
    report.figure("median unload, ms", decimalText(median(outcome.times.unload)));
    report.figure("longest cycle, ms", decimalText(longest(outcome.times.cycle)));
    const double medianUnload = median(outcome.times.unload);
    report.ratio("longest unload / median unload",
                 medianUnload > 0 ? longest(outcome.times.unload) / medianUnload : 0);

    report.check("every load found the export", outcome.loadFailures == 0, numberText(outcome.loadFailures));
    report.check("every sign-in was taken in", outcome.refused == 0, numberText(outcome.refused) + " refused");
    report.check("the peer took and gave back the mutex on cue", outcome.peerFailures == 0,
                 numberText(outcome.peerFailures) + " misses");
    report.check("every cycle loaded the DLL afresh, and it was gone after each held cycle and the last",
                 goneAfterWarmUp && unloadedAfterMs >= 0 && outcome.stayedLoaded == 0 &&
                     outcome.freshLoads == shape.cycles,
                 numberText(outcome.freshLoads) + " fresh loads, " + numberText(outcome.stayedLoaded) +
                     " held cycles after which it stayed");
    report.check("at most 1 handle a cycle, on average", handlesPerCycle <= kHandlesPerCycleBound,
                 decimalText(handlesPerCycle));
    report.check("at most 1 KiB of committed memory a cycle, on average", bytesPerCycle <= kBytesPerCycleBound,
                 decimalText(bytesPerCycle / kKiB) + " KiB");
    report.check("no TLS slot left taken", tlsAfter == tlsBefore,
                 numberText(tlsBefore) + " before, " + numberText(tlsAfter) + " after");
    report.check("every cycle's status is in the log exactly once", missing == 0 && repeated == 0,
                 numberText(missing) + " missing, " + numberText(repeated) + " repeated");
    report.check("every cycle wrote as many records as a warm-up cycle",
                 tally.badLines == 0 && tally.records == recordsPerCycle * total,
                 numberText(tally.records) + " records, " + numberText(tally.badLines) + " garbled");
    report.check("every sign-in reached the broker", received.size() == total, numberText(received.size()));
    report.check("no cycle hung", longest(outcome.times.cycle) < kHungCycleMs,
                 decimalText(longest(outcome.times.cycle)) + " ms");
    report.print();
    return report.passed() ? 0 : 1;
}

}  // namespace stress
