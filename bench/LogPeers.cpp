/*
 * Runs both sides of a contention measurement: the parent starts its own executable twice as child
 * processes, lets them work on the log and its mutex, then collects their findings from result
 * files. The children open the events and the semaphore by names given on the command line, so the
 * parent creates these before it starts them. Each child signals its ready event, works until the
 * shared stop event is set, and writes its file last. An exit code of 0 tells the parent that the
 * file was written, so stop() reads after both have ended.
 */
#include "LogPeers.h"

#include "FloorWriter.h"
#include "Stopwatch.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <thread>

namespace bench {
namespace {

using platform::UniqueHandle;

constexpr int kUsage = 64;
constexpr int kCannotOpen = 2;
constexpr unsigned long kChildStartWaitMs = 60000;
constexpr unsigned long kChildEndWaitMs = 60000;
// The peer's size poll: how precisely a truncation is placed in time.
constexpr unsigned long kSizePollMs = 1;
// The older-rule writer's pace, as in the hosts that keep that rule.
constexpr unsigned long kOlderRulePauseMs = 1;
// 1,048,576 waits fit before the vector has to grow; growing copies all entries and would disturb
// the timing loop.
constexpr std::size_t kReservedWaits = 1 << 20;

struct Wait {
    double endMs;
    float tookMs;
};

UniqueHandle openEvent(const wchar_t* name, DWORD access) { return UniqueHandle(::OpenEventW(access, FALSE, name)); }

using TextFile = std::unique_ptr<FILE, int (*)(FILE*)>;

TextFile openText(const wchar_t* path, const wchar_t* mode) { return TextFile(_wfopen(path, mode), std::fclose); }

// Keeps a path or name with spaces one argument. Nothing is escaped, so `text` must hold no quote
// and not end in a backslash.
std::wstring quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

UniqueHandle startSelf(const std::wstring& arguments) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    // CreateProcessW may write into its command line, so it gets a string of its own rather than a
    // constant.
    std::wstring command = quoted(self) + L" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        return UniqueHandle();
    }
    // Takes ownership of the thread handle so that it is closed on return; the caller gets the
    // process handle alone, to wait on.
    const UniqueHandle thread(info.hThread);
    return UniqueHandle(info.hProcess);
}

struct Truncation {
    double seenMs;
    long long fromBytes;
};

// Each wait falls to the truncation nearest to where it ended.
PeerWaits perRotation(const std::vector<Wait>& waits, const std::vector<Truncation>& truncations) {
    PeerWaits result;
    for (const Truncation& truncation : truncations) {
        result.emptiedAtBytes.push_back(static_cast<double>(truncation.fromBytes));
    }
    result.longestMs.assign(truncations.size(), 0);
    result.endAfterTruncationMs.assign(truncations.size(), 0);
    if (truncations.empty()) {
        return result;
    }
    // The midpoints between neighbouring truncations are the borders: truncations seen at 100, 300
    // and 700 ms give 200 and 500, and a wait that ended at 250 gets index 1, the one at 300. This
    // relies on the truncations being in time order, as the poll adds them.
    std::vector<double> between;
    for (std::size_t k = 1; k < truncations.size(); ++k) {
        between.push_back((truncations[k - 1].seenMs + truncations[k].seenMs) / 2);
    }
    for (const Wait& wait : waits) {
        const auto k = static_cast<std::size_t>(std::upper_bound(between.begin(), between.end(), wait.endMs) -
                                                between.begin());
        if (wait.tookMs > result.longestMs[k]) {
            result.longestMs[k] = wait.tookMs;
            // Negative when the wait ended before the truncation was seen: an end at 250 for a
            // truncation at 300 gives -50.
            result.endAfterTruncationMs[k] = wait.endMs - truncations[k].seenMs;
        }
    }
    return result;
}

// The count comes first so that readResult can tell a complete file from a short one. The flush is
// checked because buffered output can still fail there.
bool writeResult(const wchar_t* path, const PeerWaits& waits) {
    const TextFile out = openText(path, L"w");
    if (!out) {
        return false;
    }
    std::fprintf(out.get(), "%u\n", static_cast<unsigned>(waits.longestMs.size()));
    for (std::size_t k = 0; k < waits.longestMs.size(); ++k) {
        std::fprintf(out.get(), "%.4f %.4f %.0f\n", waits.longestMs[k], waits.endAfterTruncationMs[k],
                     waits.emptiedAtBytes[k]);
    }
    return std::fflush(out.get()) == 0;
}

// Appends to `waits`, so it expects empty vectors. After a row that cannot be read whole, its
// values are still appended; use `waits` only when this returns true.
bool readResult(const std::wstring& path, PeerWaits& waits) {
    const TextFile in = openText(path.c_str(), L"r");
    unsigned count = 0;
    bool whole = in && std::fscanf(in.get(), "%u", &count) == 1;
    for (unsigned k = 0; whole && k < count; ++k) {
        double longest = 0, after = 0, emptiedAt = 0;
        whole = std::fscanf(in.get(), "%lf %lf %lf", &longest, &after, &emptiedAt) == 3;
        waits.longestMs.push_back(longest);
        waits.endAfterTruncationMs.push_back(after);
        waits.emptiedAtBytes.push_back(emptiedAt);
    }
    return whole;
}

}  // namespace

int mutexPeerMain(int argc, wchar_t** argv) {
    if (argc != 8) {
        return kUsage;
    }
    const UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, argv[2]));
    // Shares writing and deletion so that this handle does not hinder the log's writers. It stays
    // on the file opened here, so the poll sees that file shrink, not another one put at the same
    // path.
    const UniqueHandle log(::CreateFileW(argv[3], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    const UniqueHandle ready = openEvent(argv[4], EVENT_MODIFY_STATE);
    const UniqueHandle stop = openEvent(argv[5], SYNCHRONIZE);
    const UniqueHandle rotations(::OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, argv[6]));
    if (!mutex.valid() || !log.valid() || !ready.valid() || !stop.valid() || !rotations.valid()) {
        return kCannotOpen;
    }
    // The poll runs beside the waits rather than between them, so that the
    // loop does nothing but wait for the mutex.
    std::atomic<bool> stopped{false};
    // Belongs to the poll thread until the join, as `waits` belongs to the main loop; that is why
    // neither needs a lock.
    std::vector<Truncation> truncations;
    std::thread sizePoll([&] {
        LARGE_INTEGER last{};
        ::GetFileSizeEx(log.get(), &last);
        // The wait on the stop event is also the pause between polls, so a stop is noticed at
        // once.
        while (::WaitForSingleObject(stop.get(), kSizePollMs) == WAIT_TIMEOUT) {
            LARGE_INTEGER size;
            if (::GetFileSizeEx(log.get(), &size)) {
                // A smaller size than at the last poll counts as a truncation: 500, 900, 40 bytes
                // give one, from 900. The semaphore then passes it on to awaitRotations() in the
                // parent.
                if (size.QuadPart < last.QuadPart) {
                    truncations.push_back({counterMs(), last.QuadPart});
                    ::ReleaseSemaphore(rotations.get(), 1, nullptr);
                }
                last = size;
            }
        }
        stopped = true;
    });
    std::vector<Wait> waits;
    waits.reserve(kReservedWaits);
    ::SetEvent(ready.get());
    while (!stopped.load(std::memory_order_relaxed)) {
        const double start = counterMs();
        ::WaitForSingleObject(mutex.get(), INFINITE);
        const double end = counterMs();
        ::ReleaseMutex(mutex.get());
        // Recorded after the release, so that the bookkeeping does not lengthen the time others
        // are kept out.
        waits.push_back({end, static_cast<float>(end - start)});
        ::Sleep(0);
    }
    // The truncations may be read only after the join, which also makes the poll thread's writes
    // visible here.
    sizePoll.join();
    return writeResult(argv[7], perRotation(waits, truncations)) ? 0 : kCannotOpen;
}

int olderRuleWriterMain(int argc, wchar_t** argv) {
    if (argc != 8) {
        return kUsage;
    }
    // The command line names the mutex before the log, while FloorWriter takes the path first.
    const FloorWriter writer(argv[3], argv[2], floorLine(std::wcstoul(argv[4], nullptr, 10)));
    const UniqueHandle ready = openEvent(argv[5], EVENT_MODIFY_STATE);
    const UniqueHandle stop = openEvent(argv[6], SYNCHRONIZE);
    if (!writer.valid() || !ready.valid() || !stop.valid()) {
        return kCannotOpen;
    }
    OlderRuleLines lines;
    ::SetEvent(ready.get());
    // Tries a line before looking at the stop event, so at least one is tried even when the stop
    // comes at once.
    do {
        ++lines.tried;
        lines.dropped += writer.write() ? 0 : 1;
    } while (::WaitForSingleObject(stop.get(), kOlderRulePauseMs) == WAIT_TIMEOUT);
    const TextFile out = openText(argv[7], L"w");
    return out && std::fprintf(out.get(), "%lu %lu\n", lines.tried, lines.dropped) > 0 &&
                   std::fflush(out.get()) == 0
               ? 0
               : kCannotOpen;
}

LogPeers::LogPeers(const std::wstring& mutexName, const std::wstring& logPath, std::size_t olderRuleLineChars) {
    const std::wstring own = std::to_wstring(::GetCurrentProcessId());
    wchar_t folder[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, folder);
    // The process id in the names keeps these objects apart from those of another running
    // benchmark.
    stopName_ = L"log-bench-peers-stop-" + own;
    peerResult_ = std::wstring(folder) + L"peer-waits.txt";
    olderRuleResult_ = std::wstring(folder) + L"older-rule-lines.txt";
    const std::wstring rotationsName = L"log-bench-peer-rotations-" + own;
    const std::wstring peerReady = L"log-bench-peer-ready-" + own;
    const std::wstring olderRuleReady = L"log-bench-older-rule-ready-" + own;
    // Manual reset, so that one SetEvent reaches both children and the event stays set for whoever
    // looks later.
    stop_.reset(::CreateEventW(nullptr, TRUE, FALSE, stopName_.c_str()));
    // A semaphore rather than an event: truncations seen while the parent is not waiting add up
    // instead of merging into one.
    rotations_.reset(::CreateSemaphoreW(nullptr, 0, LONG_MAX, rotationsName.c_str()));
    const UniqueHandle peerIsReady(::CreateEventW(nullptr, TRUE, FALSE, peerReady.c_str()));
    const UniqueHandle olderRuleIsReady(::CreateEventW(nullptr, TRUE, FALSE, olderRuleReady.c_str()));
    peer_ = startSelf(L"peer " + quoted(mutexName) + L" " + quoted(logPath) + L" " + peerReady + L" " + stopName_ +
                      L" " + rotationsName + L" " + quoted(peerResult_));
    olderRule_ = startSelf(L"older-rule " + quoted(mutexName) + L" " + quoted(logPath) + L" " +
                           std::to_wstring(olderRuleLineChars) + L" " + olderRuleReady + L" " + stopName_ + L" " +
                           quoted(olderRuleResult_));
    // Ready, or ended: a child that could not open what it needs says so by ending.
    for (const auto& [process, isReady] :
         {std::pair<HANDLE, HANDLE>{peer_.get(), peerIsReady.get()}, {olderRule_.get(), olderRuleIsReady.get()}}) {
        // The ready event stands first because the lowest signalled index is reported: a child
        // that became ready counts as ready even if it has ended since. The process handle alone
        // gives WAIT_OBJECT_0 + 1, and `ready_` stays false.
        const HANDLE either[] = {isReady, process};
        if (process == nullptr || ::WaitForMultipleObjects(2, either, FALSE, kChildStartWaitMs) != WAIT_OBJECT_0) {
            return;
        }
    }
    ready_ = true;
}

// Also works after stop(): the event is already set and ended processes do not block. The files
// are deleted last, since the children write them just before they end.
LogPeers::~LogPeers() {
    ::SetEvent(stop_.get());
    for (const UniqueHandle* process : {&peer_, &olderRule_}) {
        if (process->valid() && ::WaitForSingleObject(process->get(), kChildEndWaitMs) != WAIT_OBJECT_0) {
            ::TerminateProcess(process->get(), 1);
        }
    }
    ::DeleteFileW(peerResult_.c_str());
    ::DeleteFileW(olderRuleResult_.c_str());
}

// `seen_` lasts across calls, so `count` is a total: asking for 2 and later for 5 waits for three
// more. All waits of a call share one deadline.
unsigned LogPeers::awaitRotations(unsigned count, unsigned long timeoutMs) {
    const double until = counterMs() + timeoutMs;
    while (seen_ < count) {
        const double left = until - counterMs();
        if (left <= 0 || ::WaitForSingleObject(rotations_.get(), static_cast<DWORD>(left)) != WAIT_OBJECT_0) {
            break;
        }
        ++seen_;
    }
    return seen_;
}

bool LogPeers::stop(PeerWaits& waits, OlderRuleLines& olderRule) {
    ::SetEvent(stop_.get());
    bool ended = true;
    for (const UniqueHandle* process : {&peer_, &olderRule_}) {
        DWORD code = 1;
        // After a first failure the other child is no longer waited for here; the destructor does
        // that. `code` starts at 1, so an exit code that cannot be read does not pass for success.
        ended = ended && process->valid() && ::WaitForSingleObject(process->get(), kChildEndWaitMs) == WAIT_OBJECT_0 &&
                ::GetExitCodeProcess(process->get(), &code) && code == 0;
    }
    if (!ended || !readResult(peerResult_, waits)) {
        return false;
    }
    const TextFile in = openText(olderRuleResult_.c_str(), L"r");
    return in && std::fscanf(in.get(), "%lu %lu", &olderRule.tried, &olderRule.dropped) == 2;
}

}  // namespace bench
