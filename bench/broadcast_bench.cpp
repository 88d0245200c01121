// A sign-in broadcast through the real DLL, with a ready dispatcher (the
// stand-in broker runs and takes every message), against Sleep(50) timed in
// the same rounds: the pause after the send is the one cost the call may not
// avoid. The same send through the sender's seams splits the rest into its
// parts. Then the memory of a host that broadcasts many times, with the DLL
// loaded once and with the DLL loaded and freed for every call.
//
//   broadcast_bench [rounds] [calls per round] [memory calls]
#include "BenchReport.h"
#include "BrokerStandIn.h"
#include "FloorWriter.h"
#include "ProcessMemory.h"
#include "Stopwatch.h"
#include "TimedMessaging.h"
#include "broadcast/BroadcastConstants.h"
#include "broadcast/BrokerCheck.h"
#include "broadcast/StatusPayload.h"
#include "broadcast/StatusSenders.h"
#include "logging/Logger.h"

#include "HalvexMessage5.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using SigninFunction = bool(__cdecl*)(const char*, const char*, const char*, const char*, const char*);

constexpr unsigned kDefaultRounds = 7;
constexpr unsigned kDefaultCalls = 10;
constexpr unsigned kDefaultMemoryCalls = 1000;
constexpr unsigned kMemorySegments = 9;  // samples at a tenth of the calls and 9 more up to the last
constexpr DWORD kPauseMs = 50;
constexpr DWORD kQuietMs = 20;
constexpr wchar_t kBenchFolder[] = L"broadcast-bench\\";
constexpr wchar_t kDllName[] = L"HalvexEventDispatcher.dll";
constexpr char kSigninExport[] = "broadcastHalvexEvent";
constexpr char kAppId[] = "app";
constexpr char kCallerId[] = "xyz";
// Each kind of send has its own status, so that the broker's lines tell
// which of them arrived.
constexpr const char* kStatuses[] = {"library-memory", "host-memory", "library", "timed", "whole", "cycles"};
enum Sender { kLibraryMemory, kHostMemory, kLibrary, kTimed, kWhole, kCycles };
constexpr double kKiB = 1024.0;
// The floor of one record: a line of a banner record's length (128 to 139
// characters and the line end) through the bare sequence.
constexpr std::size_t kBannerLineChars = 136;
constexpr wchar_t kFloorFile[] = L"floor.log";
constexpr wchar_t kFloorMutex[] = L"broadcast-bench-floor.log";
constexpr wchar_t kMissingFile[] = L"no such marker";

unsigned argument(int argc, wchar_t** argv, int index, unsigned fallback) {
    return argc > index ? static_cast<unsigned>(std::wcstoul(argv[index], nullptr, 10)) : fallback;
}

double median(const std::vector<double>& values) { return bench::spreadOf(values).median; }

// A folder of the bench's own as the temporary folder: the log (and the
// floor's file) start empty and hold only this run's records.
std::wstring useOwnTempFolder() {
    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, temp);
    const std::wstring folder = std::wstring(temp) + kBenchFolder;
    ::CreateDirectoryW(folder.c_str(), nullptr);
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((folder + L"*.log").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            ::DeleteFileW((folder + found.cFileName).c_str());
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ::SetEnvironmentVariableW(L"TMP", folder.c_str());
    ::SetEnvironmentVariableW(L"TEMP", folder.c_str());
    return folder;
}

// Sends that found the broker between two pipe instances: it makes the next
// one only once a client has connected, so a send right after another may
// find none for a moment.
unsigned g_libraryPolls = 0;
unsigned g_libraryFailures = 0;
constexpr int kLibraryReadyPolls = 1000;
// Between the library's own sends in the memory anchor: a client that has
// written and gone before the broker accepted it can be dropped by the
// stand-in broker.
constexpr DWORD kLibraryGapMs = 5;

// What any broadcaster pays the library for one message, without logging and
// without the pause: the floor beside which our own work is measured.
void librarySend(const std::string& payload) {
    // Through the messaging port's C calls, the only road from this
    // compiler to the library's C++ classes.
    halvex5PortSetConfig(halvex::kClientPrefix, halvex::kProtocolVersion);
    Halvex5PortDispatcher* dispatcher = nullptr;
    if (halvex5PortGetInstance(&dispatcher) != HALVEX_MESSAGE_SUCCESS || dispatcher == nullptr) {
        return;
    }
    for (int poll = 0; halvex5PortIsReady(dispatcher) == 0 && poll < kLibraryReadyPolls; ++poll) {
        ++g_libraryPolls;
        ::Sleep(1);
    }
    Halvex5PortMessageRoom message = {};
    const std::string type = std::string(halvex5PortTypePrefix()) + halvex::kSigninStatus.typeName;
    if (halvex5PortConstructMessage(&message, type.c_str()) != HALVEX_MESSAGE_SUCCESS) {
        ++g_libraryFailures;
        halvex5PortReleaseInstance();
        return;
    }
    if (halvex5PortSetPayload(&message, payload.c_str()) != HALVEX_MESSAGE_SUCCESS ||
        halvex5PortSend(dispatcher, &message) != HALVEX_MESSAGE_SUCCESS) {
        ++g_libraryFailures;
    }
    halvex5PortReleaseInstance();
    halvex5PortDestroyMessage(&message);
}

struct MemoryRun {
    std::vector<unsigned> at;  // call numbers of the samples
    std::vector<bench::MemorySample> samples;

    template <typename Field>
    std::vector<double> segmentGrowth(Field field) const {
        std::vector<double> growth;
        for (std::size_t i = 1; i < samples.size(); ++i) {
            growth.push_back((samples[i].*field - samples[i - 1].*field) / kKiB);
        }
        return growth;
    }
    template <typename Field>
    double growth(Field field) const {
        return samples.size() < 2 ? 0 : samples.back().*field - samples.front().*field;
    }
};

template <typename Call>
MemoryRun memoryRun(unsigned calls, Call call) {
    MemoryRun run;
    const unsigned first = std::max(1u, calls / 10);
    for (unsigned k = 0; k <= kMemorySegments; ++k) {
        run.at.push_back(first + (calls - first) * k / kMemorySegments);
    }
    std::size_t next = 0;
    for (unsigned n = 1; n <= calls; ++n) {
        call();
        while (next < run.at.size() && run.at[next] == n) {
            run.samples.push_back(bench::sampleMemory());
            ++next;
        }
    }
    return run;
}

// The figures of one broadcast; for a round one value a call, for the run one
// value a round (the median of its calls).
struct Series {
    std::vector<double> whole, sleep, rest, ratio, library, ownWork;
    std::vector<double> entryConfigure, markers, banner, bannerAgain, logging, brokerCheck, floor, bannerRatio, fileStatus;
    std::vector<double> senderHead, acquire, ready, compose, send, outcome, pauseOver, release, tail;
    std::vector<double> senderRest, entryPart;
};

constexpr std::vector<double> Series::*kAllSeries[] = {
    &Series::whole,      &Series::sleep,      &Series::rest,           &Series::ratio,   &Series::library,
    &Series::ownWork,    &Series::entryConfigure, &Series::markers,    &Series::banner, &Series::bannerAgain, &Series::logging, &Series::floor, &Series::bannerRatio, &Series::fileStatus, &Series::brokerCheck, &Series::senderHead,
    &Series::acquire,    &Series::ready,      &Series::compose,        &Series::send,    &Series::outcome,
    &Series::pauseOver,  &Series::release,    &Series::tail,           &Series::senderRest, &Series::entryPart};

struct Figures {
    Series rounds;
    unsigned notReadyAtOnce = 0;
};

struct Anchors {
    const bench::FloorWriter& floor;
    std::wstring missingFile;
};

void measureRound(SigninFunction signin, unsigned calls, const Anchors& anchors, Figures& figures) {
    Series round;
    const std::string status = kStatuses[kTimed];
    const std::string callerId = kCallerId;
    const std::string libraryPayload = halvex::signinPayload(kStatuses[kLibrary], kCallerId);
    Logger* logger = getLogger();
    for (unsigned i = 0; i < calls; ++i) {
        // Each send comes after a quiet spell, as for a host that broadcasts
        // now and then: the broker has its next pipe ready and the previous
        // connection is wound up.
        const double sleep = bench::timeMs([] { ::Sleep(kPauseMs); });
        const double library = bench::timeMs([&] { librarySend(libraryPayload); });
        ::Sleep(kQuietMs);
        bench::SendTimeline t;
        bench::TimedMessaging timed(t);
        t.start = bench::counterMs();
        halvex::sendHalvex5Message(status, callerId, timed, timed);
        t.end = bench::counterMs();
        if (t.readyQueries != 1 || t.sleeps != 1) {
            ++figures.notReadyAtOnce;
        }
        ::Sleep(kQuietMs);
        const double whole = bench::timeMs([&] { signin(kAppId, kStatuses[kWhole], kCallerId, nullptr, nullptr); });
        const double entryConfigure = bench::timeMs([&] { logger->configure(halvex::kEntryChannel); });
        const double again = bench::timeMs([&] { logger->configure(halvex::kEntryChannel); });
        const double markers = bench::timeMs([&] { logger->configure(nullptr); });
        const double floor = bench::timeMs([&] { anchors.floor.write(); });
        const double fileStatus = bench::timeMs([&] { ::GetFileAttributesW(anchors.missingFile.c_str()); });

        round.sleep.push_back(sleep);
        round.whole.push_back(whole);
        round.rest.push_back(whole - sleep);
        round.ratio.push_back(whole / sleep);
        round.library.push_back(library);
        round.ownWork.push_back(whole - sleep - library);
        round.entryConfigure.push_back(entryConfigure);
        round.markers.push_back(markers);
        round.banner.push_back((entryConfigure - markers) / 2);
        round.bannerAgain.push_back((again - markers) / 2);
        round.logging.push_back(2 * entryConfigure);
        round.floor.push_back(floor);
        round.bannerRatio.push_back((entryConfigure - markers) / 2 / floor);
        round.fileStatus.push_back(fileStatus);
        round.brokerCheck.push_back(bench::timeMs([] { checkIPCBrokerInstallation(); }));
        round.senderHead.push_back(t.setConfigIn - t.start);
        round.acquire.push_back(t.getInstanceOut - t.setConfigIn);
        round.ready.push_back(t.firstReadyOut - t.firstReadyIn);
        round.compose.push_back(t.sendIn - t.firstReadyOut);
        round.send.push_back(t.sendOut - t.sendIn);
        round.outcome.push_back(t.pauseIn - t.sendOut);
        round.pauseOver.push_back(t.pauseOut - t.pauseIn - sleep);
        round.release.push_back(t.releaseOut - t.pauseOut);
        round.tail.push_back(t.end - t.releaseOut);
        round.senderRest.push_back(t.end - t.start - sleep);
        round.entryPart.push_back(whole - (t.end - t.start));
    }
    for (const auto series : kAllSeries) {
        (figures.rounds.*series).push_back(median(round.*series));
    }
}

// A host that loads the DLL for each sign-in and frees it after: the same
// samples over the same number of cycles as calls of the one load.
void reportCycles(bench::Report& report, const MemoryRun& cycles, const MemoryRun& dll) {
    using bench::MemorySample;
    const std::string span = "cycle " + std::to_string(cycles.at.front()) + " to " + std::to_string(cycles.at.back());
    const double count = cycles.at.back() - cycles.at.front();
    const double calls = dll.at.back() - dll.at.front();
    report.add("memory: load, sign in, unload, committed private bytes, growth " + span, "KiB",
               {cycles.growth(&MemorySample::committedPrivateBytes) / kKiB}, "0");
    report.add("  the same over each ninth of that span", "KiB",
               cycles.segmentGrowth(&MemorySample::committedPrivateBytes), "0");
    report.add("  the same a cycle", "KiB", {cycles.growth(&MemorySample::committedPrivateBytes) / kKiB / count},
               "<= 1");
    report.add("  anchor: one load, the same a call", "KiB",
               {dll.growth(&MemorySample::committedPrivateBytes) / kKiB / calls}, "");
    report.add("memory: load, sign in, unload, handles, growth " + span, "handles",
               {cycles.growth(&MemorySample::handles)}, "0");
    report.add("  the same a cycle", "handles", {cycles.growth(&MemorySample::handles) / count}, "<= 1");
    report.add("  anchor: one load, the same a call", "handles", {dll.growth(&MemorySample::handles) / calls}, "");
}

void reportMemory(bench::Report& report, const MemoryRun& dll, const MemoryRun& library) {
    using bench::MemorySample;
    const std::string span = "call " + std::to_string(dll.at.front()) + " to " + std::to_string(dll.at.back());
    report.add("memory: committed private bytes, growth " + span, "KiB",
               {dll.growth(&MemorySample::committedPrivateBytes) / kKiB}, "0");
    report.add("  the same over each ninth of that span", "KiB",
               dll.segmentGrowth(&MemorySample::committedPrivateBytes), "0");
    report.add("  anchor: the library alone, same calls, growth", "KiB",
               {library.growth(&MemorySample::committedPrivateBytes) / kKiB}, "");
    report.add("  anchor: committed private bytes at call " + std::to_string(dll.at.front()), "KiB",
               {dll.samples.front().committedPrivateBytes / kKiB}, "");
    if (dll.samples.front().privateUsageBytes != 0) {
        report.add("memory: private bytes (psapi), growth " + span, "KiB",
                   {dll.growth(&MemorySample::privateUsageBytes) / kKiB}, "0");
    }
    report.add("memory: working set, growth " + span, "KiB", {dll.growth(&MemorySample::workingSetBytes) / kKiB}, "");
    report.add("memory: handles, growth " + span, "handles", {dll.growth(&MemorySample::handles)}, "0");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const unsigned rounds = std::max(1u, argument(argc, argv, 1, kDefaultRounds));
    const unsigned calls = std::max(1u, argument(argc, argv, 2, kDefaultCalls));
    const unsigned memoryCalls = std::max(kMemorySegments + 1, argument(argc, argv, 3, kDefaultMemoryCalls));

    const std::wstring folder = useOwnTempFolder();
    bench::BrokerStandIn broker(folder);
    if (!broker.installed()) {
        std::fprintf(stderr, "broadcast_bench: cannot install the stand-in broker (OrmikIPCBroker.exe beside me?)\n");
        return 1;
    }
    // Every call sends exactly one message; the broker stops after the last.
    const unsigned long messages = 3ul * memoryCalls + 3ul * rounds * calls;
    if (!broker.start(messages, messages / 5 + 120)) {
        std::fprintf(stderr, "broadcast_bench: the stand-in broker did not come up (is another one running?)\n");
        return 1;
    }

    const std::string libraryPayload = halvex::signinPayload(kStatuses[kLibraryMemory], kCallerId);
    const MemoryRun library = memoryRun(memoryCalls, [&] {
        librarySend(libraryPayload);
        ::Sleep(kLibraryGapMs);
    });
    const HMODULE dll = ::LoadLibraryW((bench::programFolder() + kDllName).c_str());
    const auto signin =
        dll != nullptr ? reinterpret_cast<SigninFunction>(reinterpret_cast<void*>(::GetProcAddress(dll, kSigninExport)))
                       : nullptr;
    if (signin == nullptr) {
        std::fprintf(stderr, "broadcast_bench: cannot load %ls or its export %s\n", kDllName, kSigninExport);
        return 1;
    }
    std::printf("broadcast_bench: %u calls for memory, then %u rounds of %u calls\n", memoryCalls, rounds, calls);
    std::fflush(stdout);
    const MemoryRun host =
        memoryRun(memoryCalls, [&] { signin(kAppId, kStatuses[kHostMemory], kCallerId, nullptr, nullptr); });

    Figures figures;
    const unsigned pollsBeforeRounds = g_libraryPolls;
    const bench::FloorWriter floor(folder + kFloorFile, kFloorMutex,
                                   std::wstring(kBannerLineChars - 2, L'f') + L"\r\n");
    const Anchors anchors{floor, folder + kMissingFile};
    for (unsigned r = 0; r < rounds; ++r) {
        measureRound(signin, calls, anchors, figures);
    }
    // Freed, so that each cycle below loads and frees it for real.
    ::FreeLibrary(dll);
    const MemoryRun cycles = memoryRun(memoryCalls, [&] {
        const HMODULE loaded = ::LoadLibraryW((bench::programFolder() + kDllName).c_str());
        const auto cycleSignin = loaded != nullptr ? reinterpret_cast<SigninFunction>(reinterpret_cast<void*>(
                                                         ::GetProcAddress(loaded, kSigninExport)))
                                                   : nullptr;
        if (cycleSignin != nullptr) {
            cycleSignin(kAppId, kStatuses[kCycles], kCallerId, nullptr, nullptr);
        }
        if (loaded != nullptr) {
            ::FreeLibrary(loaded);
        }
    });
    const std::vector<std::string> lines = broker.finish(30000);
    const unsigned long sent[] = {memoryCalls, memoryCalls, rounds * calls, rounds * calls, rounds * calls,
                                  memoryCalls};
    std::printf("the stand-in broker took %lu of %lu messages:", static_cast<unsigned long>(lines.size()), messages);
    for (int sender = kLibraryMemory; sender <= kCycles; ++sender) {
        const std::string element = std::string("<Status>") + kStatuses[sender] + "</Status>";
        const auto arrived = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(element) != std::string::npos;
        });
        std::printf(" %s %ld of %lu;", kStatuses[sender], static_cast<long>(arrived), sent[sender]);
    }
    std::printf("\n%u timed sends found the dispatcher not ready at once; the library alone polled %u times for the "
                "broker's next pipe (%u of them in the rounds) and failed %u sends\n",
                figures.notReadyAtOnce, g_libraryPolls, g_libraryPolls - pollsBeforeRounds, g_libraryFailures);

    bench::Report report("broadcast");
    report.add("sign-in broadcast, ready dispatcher, whole call", "ms", figures.rounds.whole, "<= 51.0");
    report.add("  anchor: Sleep(50), same rounds", "ms", figures.rounds.sleep, "");
    report.add("  whole call - Sleep(50)", "ms", figures.rounds.rest, "<= 1.0");
    report.add("  whole call / Sleep(50)", "ratio", figures.rounds.ratio, "<= 1.02");
    report.add("  anchor: the library alone (no log, no pause)", "ms", figures.rounds.library, "");
    report.add("  own work: whole - Sleep(50) - library alone", "ms", figures.rounds.ownWork, "");
    report.add("where the rest goes: entry point (whole - sender)", "ms", figures.rounds.entryPart, "");
    report.add("  of it: configure, marker files + 2 banner records", "ms", figures.rounds.entryConfigure, "");
    report.add("  of which: the marker files alone", "ms", figures.rounds.markers, "");
    report.add("  anchor: one file-status query of a missing file", "ms", figures.rounds.fileStatus, "");
    report.add("  of which: one banner record", "ms", figures.rounds.banner, "");
    report.add("  anchor: the floor of one record (wait, seek, write, release)", "ms", figures.rounds.floor, "");
    report.add("  one banner record / its floor", "ratio", figures.rounds.bannerRatio, "");
    report.add("  one banner record, configure again at once", "ms", figures.rounds.bannerAgain, "");
    report.add("  sender: payload, configure + 2 banners, broker check", "ms", figures.rounds.senderHead, "");
    report.add("  of it: the broker check alone", "ms", figures.rounds.brokerCheck, "");
    report.add("  sender: SetConfig + GetInstance", "ms", figures.rounds.acquire, "");
    report.add("  sender: readiness query (opens the pipe)", "ms", figures.rounds.ready, "");
    report.add("  sender: type, SuiteMessage, SetPayload", "ms", figures.rounds.compose, "");
    report.add("  sender: Send", "ms", figures.rounds.send, "");
    report.add("  sender: outcome record (TRACE, off at INFO)", "ms", figures.rounds.outcome, "");
    report.add("  sender: the pause - Sleep(50)", "ms", figures.rounds.pauseOver, "");
    report.add("  sender: ReleaseInstance (closes the pipe)", "ms", figures.rounds.release, "");
    report.add("  sender: message and payload freed", "ms", figures.rounds.tail, "");
    report.add("  sender in all - Sleep(50)", "ms", figures.rounds.senderRest, "");
    report.add("logging of one call: 2 configures (4 records, 2 marker reads)", "ms", figures.rounds.logging, "");
    reportMemory(report, host, library);
    reportCycles(report, cycles, host);
    report.print();
    if (host.samples.front().privateUsageBytes == 0) {
        std::printf("(psapi's private bytes read 0 here, as under Wine; committed private pages stand in for them)\n");
    }
    return lines.size() == messages ? 0 : 1;
}
