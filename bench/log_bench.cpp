// The logging path against its floor, the bare Win32 sequence (see
// FloorWriter.h), and how it holds when threads, processes and a rotation
// meet at the shared log. Every figure is taken against its anchor in the
// same round; the table shows minimum and median over the rounds (over the
// rotations, for the peer's wait per rotation; one figure for the run where
// a row says so).
//
//   log_bench [rounds] [records per round] [single,threads,processes,rotation,calls]
//   log_bench child ours|floor <threads> <records> <floor line chars> <ready semaphore> <go event>
//   log_bench peer|older-rule ...  (the rotation's other processes, see LogPeers.h)
#include "BenchReport.h"
#include "FloorWriter.h"
#include "LogPeers.h"
#include "LogTally.h"
#include "RotationAnchors.h"
#include "logging/Logger.h"
#include "logging/LoggingCalls.h"
#include "logformat/LogFormat.h"
#include "logformat/LogLines.h"
#include "platform/WholeFile.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The yardstick for a call whose level is off: singleThread times both with the same arguments and
// keeps the difference, so that the loop and the passing of arguments cancel out.
void emptyLoggingCall(Logger* logger, const char* channel, const char* format, ...);

namespace {

// Deleted backups are waited for this often, this long in all (3 s).
constexpr int kBackupsGonePolls = 60;
constexpr unsigned long kBackupsGonePollMs = 50;

// Serves twice, as the file's name in the temporary folder and as the name of the mutex that
// guards the file; awaitRotationEnd builds the claim's name from it as well.
constexpr wchar_t kLogName[] = L"Trelm.log";
constexpr wchar_t kFloorName[] = L"floor.log";
// Shared by the floor writers of this process and of its child processes, and distinct from the
// log's mutex, so that the two sides do not wait for one another.
constexpr wchar_t kFloorMutex[] = L"log-bench-floor.log";

// Seconds, unlike the milliseconds of Stopwatch.h: callers multiply by 1e3, 1e6 or 1e9 for the
// unit they report.
double now() {
    LARGE_INTEGER counter, frequency;
    ::QueryPerformanceCounter(&counter);
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Asks the system at each call instead of keeping the answer: once wmain has set TMP and TEMP, the
// same function names the run's own folder, and in a child process the one it inherited.
// GetTempPathW ends the path with a backslash, so file names are appended directly.
std::wstring folder() {
    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, temp);
    return temp;
}

std::wstring logPath() { return folder() + kLogName; }
std::wstring floorPath() { return folder() + kFloorName; }

std::string text(std::size_t chars) { return std::string(chars, 'm'); }

std::vector<unsigned char> readAll(const std::wstring& path) {
    std::vector<unsigned char> bytes;
    platform::readWholeFile(path, bytes);
    return bytes;
}

// Records of a UTF-16LE log whose logging call named `channel`.
std::size_t countRecords(const std::wstring& path, const std::wstring& channel) {
    return static_cast<std::size_t>(bench::tallyLog({path}, channel).records);
}

// The log's last line with its line end: what the floor writes must be as long.
std::wstring lastLine(const std::wstring& path) {
    // The line end is added back because it counts toward the length that floorLine is given.
    const std::vector<std::wstring> lines = trelm::wideLogLines(readAll(path));
    return lines.empty() ? std::wstring() : lines.back() + L"\r\n";
}

// Empties a file behind its mark, under its mutex, outside any timing.
void resetFile(const std::wstring& path, const wchar_t* mutexName, const std::wstring& content = L"") {
    // Created without ownership and then waited for, since asking for initial ownership has no
    // effect when the mutex already exists.
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, mutexName);
    ::WaitForSingleObject(mutex, INFINITE);
    // OPEN_ALWAYS creates a missing file and keeps an existing one, which is then cut to nothing.
    // Sharing both read and write lets the open succeed beside other handles on the same file.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ::SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    ::SetEndOfFile(file);
    // The byte order mark of UTF-16LE comes first. A wchar_t takes 2 bytes on Windows, hence the
    // doubled size below: without content the file ends up 2 bytes long.
    const std::wstring marked = L"\xFEFF" + content;
    DWORD written = 0;
    ::WriteFile(file, marked.data(), static_cast<DWORD>(marked.size() * 2), &written, nullptr);
    ::CloseHandle(file);
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
}

// The dated backups of the log, by path.
std::vector<std::wstring> backupPaths() {
    std::vector<std::wstring> paths;
    WIN32_FIND_DATAW found;
    // The space in the pattern separates the backups from the log in use: "Trelm.log" has none and
    // does not match.
    HANDLE search = ::FindFirstFileW((folder() + L"Trelm *.log").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return paths;
    }
    do {
        paths.push_back(folder() + found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return paths;
}

// A backup that a rotation of ours has just written is held a moment
// against writers of the older rule: deleted, it goes once that hold ends.
void deleteBackups() {
    for (const std::wstring& path : backupPaths()) {
        ::DeleteFileW(path.c_str());
    }
    for (int i = 0; i < kBackupsGonePolls && !backupPaths().empty(); ++i) {
        ::Sleep(kBackupsGonePollMs);
    }
}

using bench::floorLine;

// Runs `body(thread)` on `threads` threads released together; seconds from release to the last end.
template <typename Body>
double onThreads(unsigned threads, Body body) {
    // Manual reset, so that a single SetEvent releases every waiting thread and the event stays
    // set for one that reaches the wait late.
    HANDLE go = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> running;
    for (unsigned t = 0; t < threads; ++t) {
        // The index is captured by value, as the loop goes on changing t while the threads start;
        // the rest is captured by reference, which holds because all threads are joined before
        // this function returns.
        running.emplace_back([&, t] {
            ::WaitForSingleObject(go, INFINITE);
            body(t);
        });
    }
    ::Sleep(20);
    // The short sleep lets the threads reach their wait, which keeps their creation out of the
    // figure. The clock is read before the release, so no work is done ahead of it.
    const double start = now();
    ::SetEvent(go);
    for (auto& thread : running) {
        thread.join();
    }
    const double elapsed = now() - start;
    ::CloseHandle(go);
    return elapsed;
}

// What rotation() gathers for one number of threads. overAnchor is the exception: wmain fills it,
// because it needs the truncation anchor that is measured after the round's rotations.
struct RotationFigures {
    // Per rotation the peer saw.
    std::vector<double> peerLongest, peerEndAfterTruncation, emptiedAtLimits;
    // Per round.
    std::vector<double> roundLongest, overAnchor, ownThreadLongest, written, lost, announcedDropped;
    // Sums over the whole run, not lists: the report shows one total of lines tried and one of
    // lines dropped.
    unsigned long olderRuleTried = 0, olderRuleDropped = 0;
    unsigned failedRounds = 0;
};

// Milliseconds, one value a round in each list. wmain divides by the last truncation value, so
// rotationAnchors has to run before that in the same round.
struct AnchorFigures {
    std::vector<double> truncation, truncationAtLogSize, flushedTruncation, rename, tailCopy;
};

// The run's results, one list for each row or intermediate value of the report. Lists of a
// scenario that was not chosen stay empty. Units follow the names: plain ratios, nanoseconds,
// microseconds, milliseconds, or counts of records.
struct Figures {
    std::vector<double> infoRatio, warnRatio, offNs, ownWorkUs;
    std::vector<double> threadsRatio, threadsLost, floorThreadsLost;
    std::vector<double> processesRatio, processesLost, floorProcessesLost;
    RotationFigures rotation2, rotation8;
    AnchorFigures anchors;
    std::vector<double> longestCallMs, callRotations;
};

// Compares the logger with the floor on one thread. For each case a single record is written first
// to learn its length, the floor is given a line just as long, and then the two are timed in
// alternating blocks. The cost of a call whose level is off is measured separately at the end.
void singleThread(Logger* logger, unsigned records, Figures& figures) {
    const std::string message = text(150);
    const std::wstring wideMessage(150, L'w');
    const std::string longMessage = text(1000);

    // One logging call to compare. The lambdas capture nothing and so convert to a plain function
    // pointer; the message travels as an untyped pointer, and its real type must match the cast in
    // its lambda: std::string for the A calls, std::wstring for the W call.
    struct Case {
        std::vector<double>* figure;
        bool difference;  // own work in microseconds rather than a ratio
        void (*call)(Logger*, const void*);
        const void* message;
    };
    const Case cases[] = {
        {&figures.infoRatio, false,
         [](Logger* l, const void* m) { logInfoA(l, "bench", "%s", static_cast<const std::string*>(m)->c_str()); },
         &message},
        {&figures.warnRatio, false,
         [](Logger* l, const void* m) { logWarnW(l, L"bench", L"%ls", static_cast<const std::wstring*>(m)->c_str()); },
         &wideMessage},
        {&figures.ownWorkUs, true,
         [](Logger* l, const void* m) { logInfoA(l, "bench", "%s", static_cast<const std::string*>(m)->c_str()); },
         &longMessage},
    };
    for (const Case& c : cases) {
        // With the log emptied first, the last line read back after the one call is this case's
        // own record.
        resetFile(logPath(), kLogName);
        c.call(logger, c.message);
        const std::wstring line = lastLine(logPath());
        bench::FloorWriter floor(floorPath(), kFloorMutex, floorLine(line.size()));
        // The long records run half as often. At the default of 8,000 that is 4,000 records,
        // roughly 8.4 MiB by the 210 MiB that hostCalls reckons for 100,000, which stays below the
        // 10 MiB at which the log is rotated; all 8,000 would pass it and bring a rotation into
        // the timing.
        const unsigned count = c.difference ? records / 2 : records;
        resetFile(logPath(), kLogName);
        resetFile(floorPath(), kFloorMutex);
        // Blocks of each in turn, so that a machine that slows down meanwhile weighs on both alike.
        constexpr unsigned kBlocks = 10;
        double ours = 0;
        double bare = 0;
        for (unsigned block = 0; block < kBlocks; ++block) {
            double start = now();
            for (unsigned i = 0; i < count / kBlocks; ++i) {
                c.call(logger, c.message);
            }
            ours += now() - start;
            start = now();
            for (unsigned i = 0; i < count / kBlocks; ++i) {
                floor.write();
            }
            bare += now() - start;
        }
        // Divides by the calls really made, since the blocks drop the remainder: a count of 4,005
        // gives 400 calls in each of 10 blocks, so 4,000.
        ours /= count / kBlocks * kBlocks;
        bare /= count / kBlocks * kBlocks;
        // Both are seconds per record by now. With 12 us for ours and 10 us for the floor, the
        // ratio is 1.2 and the difference 2 us.
        c.figure->push_back(c.difference ? (ours - bare) * 1e6 : ours / bare);
    }

    // A call whose level is off, over an empty call of the same shape.
    const unsigned calls = records * 200;
    // At the default of 8,000 records each loop makes 1,600,000 calls, so that a cost of about a
    // nanosecond a call adds up to more than a millisecond, well above the counter's resolution.
    double start = now();
    for (unsigned i = 0; i < calls; ++i) {
        logTraceA(logger, "bench", "%s", message.c_str());
    }
    const double off = (now() - start) / calls;
    start = now();
    for (unsigned i = 0; i < calls; ++i) {
        emptyLoggingCall(logger, "bench", "%s", message.c_str());
    }
    const double empty = (now() - start) / calls;
    // Noise between the two loops can push the difference slightly below zero.
    figures.offNs.push_back((off - empty) * 1e9);
}

// Compares throughput when threads of one process meet at the file. Rates are used instead of
// times per record because either side may lose lines, and a lost line must not count as work
// done.
void eightThreads(Logger* logger, unsigned records, Figures& figures) {
    constexpr unsigned kThreads = 8;
    // wmain passes twice the run's records: 16,000 by default, so 2,000 a thread. A remainder is
    // dropped here, and the losses below are taken from kThreads * each for that reason.
    const unsigned each = records / kThreads;
    const std::string message = text(150);
    resetFile(logPath(), kLogName);
    const double ours = onThreads(kThreads, [&](unsigned t) {
        for (unsigned i = 0; i < each; ++i) {
            logInfoA(logger, "bench8", "%s", message.c_str());
        }
        (void)t;
    });
    // Read after the clock has stopped, and matched by this scenario's own channel name, so that
    // records logged under other names are left out.
    const std::size_t arrived = countRecords(logPath(), L"bench8");
    const std::wstring line = lastLine(logPath());

    resetFile(floorPath(), kFloorMutex);
    bench::FloorWriter floor(floorPath(), kFloorMutex, floorLine(line.size()));
    // A slot for each thread, so the counts need no lock or atomic; they are added up after the
    // threads have been joined.
    std::vector<unsigned> floorLost(kThreads, 0);
    const double bare = onThreads(kThreads, [&](unsigned t) {
        for (unsigned i = 0; i < each; ++i) {
            floorLost[t] += floor.write() ? 0 : 1;
        }
    });
    unsigned bareLost = 0;
    for (unsigned lost : floorLost) {
        bareLost += lost;
    }
    // Only records found in the file count. If 16,000 arrive in 0.2 s the rate is 80,000 a second;
    // a floor that takes 0.4 s for as many reaches 40,000, and the ratio is 2.
    const double oursRate = static_cast<double>(arrived) / ours;
    const double bareRate = static_cast<double>(kThreads * each - bareLost) / bare;
    figures.threadsRatio.push_back(oursRate / bareRate);
    figures.threadsLost.push_back(static_cast<double>(kThreads * each - arrived));
    figures.floorThreadsLost.push_back(bareLost);
}

// Starts `processes` copies of this program, releases them together and
// returns the seconds until the last has ended; their exit codes add to `lost`.
double onProcesses(unsigned processes, const std::wstring& mode, unsigned threads, unsigned records,
                   std::size_t lineChars, unsigned& lost) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The process id keeps two runs of the bench at the same time from meeting at each other's
    // objects; the mode in the event's name also separates the two calls within a round.
    const std::wstring ready = L"log-bench-ready-" + std::to_wstring(::GetCurrentProcessId());
    const std::wstring go = L"log-bench-go-" + std::to_wstring(::GetCurrentProcessId()) + mode;
    HANDLE readySemaphore = ::CreateSemaphoreW(nullptr, 0, static_cast<LONG>(processes), ready.c_str());
    HANDLE goEvent = ::CreateEventW(nullptr, TRUE, FALSE, go.c_str());
    std::vector<HANDLE> children;
    for (unsigned p = 0; p < processes; ++p) {
        // With the program's name this makes eight arguments, the number wmain checks for, in the
        // order child() reads them. The string is not const because CreateProcessW may write to
        // the command line it is given.
        std::wstring command = L"\"" + std::wstring(self) + L"\" child " + mode + L" " + std::to_wstring(threads) +
                               L" " + std::to_wstring(records) + L" " + std::to_wstring(lineChars) + L" " + ready +
                               L" " + go;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        // A child that could not be started is left out of both waits below.
        if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
            ::CloseHandle(info.hThread);
            children.push_back(info.hProcess);
        }
    }
    // One wait for each child that started, as each raises the semaphore once. The limit of a
    // minute lets the run go on if a child ends before it reports.
    for (std::size_t p = 0; p < children.size(); ++p) {
        ::WaitForSingleObject(readySemaphore, 60000);
    }
    // The time runs until the processes have ended, so their shutdown is part of it, for the
    // logger and the floor alike.
    const double start = now();
    ::SetEvent(goEvent);
    lost = 0;
    for (HANDLE child : children) {
        ::WaitForSingleObject(child, INFINITE);
        DWORD code = 0;
        ::GetExitCodeProcess(child, &code);
        // In floor mode the exit code is the number of lines the child failed to write; see the
        // end of child().
        lost += code;
        ::CloseHandle(child);
    }
    const double elapsed = now() - start;
    ::CloseHandle(readySemaphore);
    ::CloseHandle(goEvent);
    return elapsed;
}

void fourProcesses(unsigned records, std::size_t lineChars, Figures& figures) {
    constexpr unsigned kProcesses = 4;
    constexpr unsigned kThreads = 2;
    // The same 16,000 records by default as for the eight threads: 4 processes of 2 threads with
    // 2,000 each.
    const unsigned each = records / (kProcesses * kThreads);
    const unsigned total = each * kProcesses * kThreads;
    resetFile(logPath(), kLogName);
    // The logging children exit with 0 whatever happens to their records, so the logger's losses
    // are worked out from the file instead.
    unsigned ignored = 0;
    const double ours = onProcesses(kProcesses, L"ours", kThreads, each, lineChars, ignored);
    const std::size_t arrived = countRecords(logPath(), L"bench4");
    resetFile(floorPath(), kFloorMutex);
    unsigned bareLost = 0;
    const double bare = onProcesses(kProcesses, L"floor", kThreads, each, lineChars, bareLost);
    figures.processesRatio.push_back((static_cast<double>(arrived) / ours) /
                                     (static_cast<double>(total - bareLost) / bare));
    figures.processesLost.push_back(static_cast<double>(total - arrived));
    figures.floorProcessesLost.push_back(bareLost);
}

// Waits until no rotation holds its claim (a kernel object named after the
// mutex, let go once its last step is over), then for the mutex.
void awaitRotationEnd() {
    const std::wstring claim = std::wstring(kLogName) + trelm::kWideRotationCopySuffix.text;
    for (int i = 0; i < 5000; ++i) {
        const HANDLE held = ::OpenEventW(SYNCHRONIZE, FALSE, claim.c_str());
        if (held == nullptr) {
            break;
        }
        ::CloseHandle(held);
        ::Sleep(1);
    }
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, kLogName);
    ::WaitForSingleObject(mutex, INFINITE);
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
}

std::size_t countBackups() { return backupPaths().size(); }

// With the default five rounds, ten rotations for each number of threads.
constexpr unsigned kRotationsPerRound = 2;
// A rotation that never comes ends the round all the same.
constexpr unsigned long kRotationRoundCapMs = 30000;
constexpr std::size_t kOlderRuleLineChars = 160;
// Eight polls half a second apart give late records about 4 s to arrive, which leaves room for the
// retry that comes after a second.
constexpr unsigned kArrivalPolls = 8;
constexpr unsigned long kArrivalPollMs = 500;

// Records move from the log into a backup at a rotation, so both have to be searched. The list is
// built anew for each tally because a backup may have appeared since.
std::vector<std::wstring> logSetPaths() {
    std::vector<std::wstring> paths = backupPaths();
    paths.push_back(logPath());
    return paths;
}

// Threads log records of 150 characters flat out into a log just below the
// limit, until the peer has seen two truncations. Beside them, in processes
// of their own, a peer that only takes the mutex tells what every other
// process waits during a rotation, and a writer of the older rule counts
// what it drops; a thread of this process that only takes the mutex tells
// what the process's own threads wait.
void rotation(Logger* logger, unsigned threads, RotationFigures& figures) {
    // Rounds share one channel name, so the records in backups left from an earlier round would be
    // tallied with this round's.
    deleteBackups();
    std::wstring filler;
    const std::wstring fillerLine = std::wstring(98, L'-') + L"\r\n";
    // A line is 100 characters, or 200 bytes. Filling stops about 256 KiB short of the limit, so
    // the threads reach the first rotation after a short run instead of writing a whole log first.
    while (static_cast<long long>((filler.size() + fillerLine.size()) * 2) < trelm::kRotationSizeBytes - 256 * 1024) {
        filler += fillerLine;
    }
    resetFile(logPath(), kLogName, filler);
    // A new second: the backup's name is free.
    ::Sleep(1100);

    bench::LogPeers peers(kLogName, logPath(), kOlderRuleLineChars);
    // Without its observers the round would show nothing, so it is counted as failed and adds no
    // figures.
    if (!peers.ready()) {
        std::fprintf(stderr, "the peer or the older-rule writer did not start\n");
        ++figures.failedRounds;
        return;
    }
    const std::string message = text(150);
    std::atomic<bool> proberStop{false};
    // A plain double is enough: the prober alone writes it, and it is read after the prober has
    // been joined.
    double ownLongest = 0;
    std::thread prober([&] {
        HANDLE mutex = ::CreateMutexW(nullptr, FALSE, kLogName);
        while (!proberStop.load(std::memory_order_relaxed)) {
            // Timed around the wait alone; the mutex is released at once, so that the prober adds
            // as little as it can to what others wait.
            const double start = now();
            ::WaitForSingleObject(mutex, INFINITE);
            const double waited = now() - start;
            ::ReleaseMutex(mutex);
            ownLongest = waited > ownLongest ? waited : ownLongest;
            ::Sleep(0);
        }
        ::CloseHandle(mutex);
    });
    std::atomic<bool> loggingStop{false};
    // Waits on a thread of its own because onThreads below holds this one until the logging
    // threads end, and they end when the flag is set. The cap sets it even if the rotations do not
    // come.
    std::thread stopper([&] {
        peers.awaitRotations(kRotationsPerRound, kRotationRoundCapMs);
        loggingStop = true;
    });
    // Counts the calls each thread made, not the records that arrived; comparing the two gives the
    // losses.
    std::vector<unsigned long long> written(threads, 0);
    onThreads(threads, [&](unsigned t) {
        while (!loggingStop.load(std::memory_order_relaxed)) {
            logInfoA(logger, "benchR", "%s", message.c_str());
            ++written[t];
        }
    });
    stopper.join();
    awaitRotationEnd();
    // Records a timed-out wait left queued go out with the next record, or
    // with the thread pool's retry a second later: they count once they are in.
    logInfoA(logger, "bench", "%s", "after the rotation");
    unsigned long long expected = 0;
    for (unsigned long long count : written) {
        expected += count;
    }
    bench::LogTally tally;
    for (unsigned poll = 0; poll < kArrivalPolls; ++poll) {
        tally = bench::tallyLog(logSetPaths(), L"benchR");
        // A record announced as dropped will not turn up later, so it counts as settled and ends
        // the polling just as an arrived one does.
        if (tally.records + tally.announcedDropped >= expected) {
            break;
        }
        ::Sleep(kArrivalPollMs);
    }
    // The prober stops after the last rotation has ended and the records have been tallied, so its
    // longest wait covers the rotations to their end.
    proberStop = true;
    prober.join();
    bench::PeerWaits waits;
    bench::OlderRuleLines olderRule;
    if (!peers.stop(waits, olderRule)) {
        std::fprintf(stderr, "the peer or the older-rule writer did not report\n");
        ++figures.failedRounds;
    }
    figures.peerLongest.insert(figures.peerLongest.end(), waits.longestMs.begin(), waits.longestMs.end());
    figures.peerEndAfterTruncation.insert(figures.peerEndAfterTruncation.end(), waits.endAfterTruncationMs.begin(),
                                          waits.endAfterTruncationMs.end());
    // As a multiple of the limit: a log of 12 MiB when emptied, with a limit of 10 MiB, gives 1.2.
    for (double bytes : waits.emptiedAtBytes) {
        figures.emptiedAtLimits.push_back(bytes / static_cast<double>(trelm::kRotationSizeBytes));
    }
    // Stays in step with the rounds: 0 is entered when the peer saw no rotation, and max_element
    // is not dereferenced on an empty list.
    figures.roundLongest.push_back(
        waits.longestMs.empty() ? 0 : *std::max_element(waits.longestMs.begin(), waits.longestMs.end()));
    figures.ownThreadLongest.push_back(ownLongest * 1000);
    figures.written.push_back(static_cast<double>(expected));
    // Includes the records the log itself announced as dropped: with 50,000 written and 49,990
    // found, 10 are lost, and the next figure tells how many of those were announced.
    figures.lost.push_back(static_cast<double>(expected) - static_cast<double>(tally.records));
    figures.announcedDropped.push_back(static_cast<double>(tally.announcedDropped));
    figures.olderRuleTried += olderRule.tried;
    figures.olderRuleDropped += olderRule.dropped;
    deleteBackups();
}

// `emptiedAtLimits`: the sizes the log had when the round's rotations emptied it.
void rotationAnchors(std::vector<double> emptiedAtLimits, AnchorFigures& anchors) {
    // The median size, but at least the limit: 0.98 is raised to 1, while 1.3 with a limit of 10
    // MiB makes files of 13 MiB.
    const double logBytes = std::max(1.0, bench::spreadOf(std::move(emptiedAtLimits)).median) *
                            static_cast<double>(trelm::kRotationSizeBytes);
    const bench::RotationAnchors round =
        bench::measureRotationAnchors(folder(), trelm::kRotationSizeBytes, static_cast<long long>(logBytes));
    anchors.truncation.push_back(round.truncationMs);
    anchors.truncationAtLogSize.push_back(round.truncationAtLogSizeMs);
    anchors.flushedTruncation.push_back(round.flushedTruncationMs);
    anchors.rename.push_back(round.renameMs);
    anchors.tailCopy.push_back(round.tailCopyMs);
}

// One thread makes 100,000 calls of 1,000 characters (about 210 MiB of
// records), in ten slices of at least a second each, so that the log is
// rotated at least ten times, once for every 10 MiB it takes (the backups of
// one second are numbered); the longest call and the rotations seen.
void hostCalls(Logger* logger, std::vector<double>& longestMs, std::vector<double>& rotations) {
    constexpr unsigned kCalls = 100000;
    constexpr unsigned kSlices = 10;
    deleteBackups();
    resetFile(logPath(), kLogName);
    ::Sleep(1100);
    const std::string message = text(1000);
    double longest = 0;
    const double start = now();
    for (unsigned i = 0; i < kCalls; ++i) {
        if (i % (kCalls / kSlices) == 0) {
            // Slice k does not begin before k * 1.05 s: call 30,000 opens slice 3 and waits until
            // 3.15 s have passed. The sleep lies outside the timed part of the loop, so it does
            // not show up as a long call.
            while (now() - start < static_cast<double>(i / (kCalls / kSlices)) * 1.05) {
                ::Sleep(10);
            }
        }
        const double before = now();
        logInfoA(logger, "benchH", "%s", message.c_str());
        const double took = now() - before;
        longest = took > longest ? took : longest;
    }
    awaitRotationEnd();
    longestMs.push_back(longest * 1000);
    // The folder held no backups at the start, so the number there now stands for the rotations.
    // It is taken after awaitRotationEnd so that one still under way is included.
    rotations.push_back(static_cast<double>(countBackups()));
    deleteBackups();
}

// The other side of onProcesses: prepares its threads, reports ready, and logs or writes floor
// lines once the parent sets the event. It reads argv up to index 7, which wmain has checked by
// the argument count.
int child(wchar_t** argv) {
    const std::wstring mode = argv[2];
    const unsigned threads = static_cast<unsigned>(std::wcstoul(argv[3], nullptr, 10));
    const unsigned records = static_cast<unsigned>(std::wcstoul(argv[4], nullptr, 10));
    const std::size_t lineChars = std::wcstoul(argv[5], nullptr, 10);
    HANDLE ready = ::OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, argv[6]);
    HANDLE go = ::OpenEventW(SYNCHRONIZE, FALSE, argv[7]);
    const std::string message = text(150);
    // A null logger marks floor mode, and the threads choose their call by it.
    Logger* logger = mode == L"ours" ? getLogger() : nullptr;
    if (logger != nullptr) {
        // Configured before the child reports ready, which keeps this cost out of the parent's
        // timing.
        logger->configure("bench");
    }
    bench::FloorWriter floor(floorPath(), kFloorMutex, floorLine(lineChars));
    std::vector<unsigned> lost(threads, 0);
    std::vector<std::thread> running;
    for (unsigned t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            ::WaitForSingleObject(go, INFINITE);
            // The count is for each thread, so a child writes threads * records lines.
            for (unsigned i = 0; i < records; ++i) {
                if (logger != nullptr) {
                    logInfoA(logger, "bench4", "%s", message.c_str());
                } else {
                    lost[t] += floor.write() ? 0 : 1;
                }
            }
        });
    }
    ::Sleep(20);
    ::ReleaseSemaphore(ready, 1, nullptr);
    // Ready has been reported by now, after a short sleep that lets the threads reach their wait;
    // what remains is to see them through.
    for (auto& thread : running) {
        thread.join();
    }
    unsigned total = 0;
    for (unsigned count : lost) {
        total += count;
    }
    // The exit code is the only way this count travels back: the parent adds it to its losses. In
    // logging mode it is 0.
    return static_cast<int>(total);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // The helper modes return before a folder is made below: a child must work in its parent's
    // folder, which it finds through the inherited TMP and TEMP.
    if (argc == 8 && std::wstring(argv[1]) == L"child") {
        return child(argv);
    }
    if (argc > 1 && std::wstring(argv[1]) == L"peer") {
        return bench::mutexPeerMain(argc, argv);
    }
    if (argc > 1 && std::wstring(argv[1]) == L"older-rule") {
        return bench::olderRuleWriterMain(argc, argv);
    }
    const unsigned rounds = argc > 1 ? static_cast<unsigned>(std::wcstoul(argv[1], nullptr, 10)) : 5;
    const unsigned records = argc > 2 ? static_cast<unsigned>(std::wcstoul(argv[2], nullptr, 10)) : 8000;
    // Scenarios to run: any of single, threads, processes, rotation, calls; all by default.
    const std::wstring only = argc > 3 ? argv[3] : L"single,threads,processes,rotation,calls";
    // A plain substring search, so the names may come in any order and with any separator.
    auto runs = [&](const wchar_t* scenario) { return only.find(scenario) != std::wstring::npos; };

    // A temporary folder of the run's own, which the children inherit.
    const std::wstring own = folder() + L"log-bench-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ::CreateDirectoryW(own.c_str(), nullptr);
    ::SetEnvironmentVariableW(L"TMP", own.c_str());
    ::SetEnvironmentVariableW(L"TEMP", own.c_str());
    // Fetched after TMP and TEMP have been set, as logPath() now looks for the log in the run's
    // own folder.
    Logger* logger = getLogger();
    // As the DLL does before its first record: sets the level flags.
    logger->configure("bench");
    logInfoA(logger, "bench", "%s", "start");
    // The record just written carries the 5 characters of "start"; 145 more give the length of a
    // line with the 150 characters that the children log.
    const std::size_t lineChars = lastLine(logPath()).size() + 145;

    Figures figures;
    for (unsigned round = 0; round < rounds; ++round) {
        std::fprintf(stderr, "round %u of %u\n", round + 1, rounds);
        if (runs(L"single")) {
            singleThread(logger, records, figures);
        }
        if (runs(L"threads")) {
            eightThreads(logger, records * 2, figures);
        }
        if (runs(L"processes")) {
            fourProcesses(records * 2, lineChars, figures);
        }
        if (runs(L"rotation")) {
            // The lists grow over the whole run; these marks let the sizes added in this round be
            // picked out for its anchor.
            const std::size_t before2 = figures.rotation2.emptiedAtLimits.size();
            const std::size_t before8 = figures.rotation8.emptiedAtLimits.size();
            rotation(logger, 2, figures.rotation2);
            rotation(logger, 8, figures.rotation8);
            // The same round's floor for what a peer waits.
            std::vector<double> emptiedAt(figures.rotation2.emptiedAtLimits.begin() + before2,
                                          figures.rotation2.emptiedAtLimits.end());
            emptiedAt.insert(emptiedAt.end(), figures.rotation8.emptiedAtLimits.begin() + before8,
                             figures.rotation8.emptiedAtLimits.end());
            // One anchor serves both numbers of threads, taken at the median size of all their
            // rotations in this round.
            rotationAnchors(emptiedAt, figures.anchors);
            for (RotationFigures* run : {&figures.rotation2, &figures.rotation8}) {
                if (!run->roundLongest.empty()) {
                    // The 1 ms is the allowance that the report grants on top of a bare
                    // truncation: a longest wait of 3 ms against a truncation of 2.5 ms gives 3 /
                    // 3.5, about 0.86, and passes.
                    run->overAnchor.push_back(run->roundLongest.back() / (figures.anchors.truncation.back() + 1));
                }
            }
        }
        if (runs(L"calls")) {
            hostCalls(logger, figures.longestCallMs, figures.callRotations);
        }
    }

    bench::Report report("log");
    report.add("logInfoA (\"%s\", 150 chars), one thread, per record / floor", "ratio", figures.infoRatio, "<= 1.03");
    report.add("logWarnW, same, per record / floor", "ratio", figures.warnRatio, "<= 1.03");
    report.add("a call below the threshold over an empty call", "ns", figures.offNs, "within 1 ns");
    report.add("8 threads, records/s / floor's 8-thread rate", "ratio", figures.threadsRatio, ">= 2.0");
    // The integer division repeats the one in eightThreads, so the label names the number really
    // written: 8,003 records give 16,006, then 2,000 a thread and 16,000 in all.
    report.add("8 threads, records lost (of " + std::to_string(records * 2 / 8 * 8) + ")", "records",
               figures.threadsLost, "0");
    report.add("  the floor's 8 threads, lines lost", "records", figures.floorThreadsLost, "");
    report.add("4 processes of 2 threads, records/s / floor", "ratio", figures.processesRatio, ">= 1.5");
    report.add("4 processes of 2 threads, records lost (of " + std::to_string(records * 2 / 8 * 8) + ")", "records",
               figures.processesLost, "0");
    report.add("  the floor's 4 processes, lines lost", "records", figures.floorProcessesLost, "");
    for (const auto& [threads, rotation] : {std::pair<const char*, const RotationFigures*>{"2", &figures.rotation2},
                                            std::pair<const char*, const RotationFigures*>{"8", &figures.rotation8}}) {
        // Covers the scenario left out on the command line, and keeps max_element below from being
        // dereferenced on an empty list.
        if (rotation->roundLongest.empty()) {
            continue;
        }
        const std::string rotations = std::to_string(rotation->peerLongest.size());
        // One figure for the run, the worst over all its rounds, since the limit has to hold for
        // every rotation and not just for the median.
        report.add(std::string("rotations, ") + threads + " threads flat out: peer process's longest wait", "ms",
                   {*std::max_element(rotation->roundLongest.begin(), rotation->roundLongest.end())},
                   "<= truncation + 1");
        report.add("  the peer's longest wait, per rotation (" + rotations + " rotations)", "ms", rotation->peerLongest,
                   "");
        report.add("  where that wait ended, after the truncation was seen", "ms", rotation->peerEndAfterTruncation, "");
        report.add("  the log's size when emptied, per rotation", "x limit", rotation->emptiedAtLimits, "");
        report.add("  the round's longest peer wait / (bare truncation + 1 ms)", "ratio", rotation->overAnchor, "<= 1");
        report.add("  a thread of the logging process that only takes the mutex", "ms", rotation->ownThreadLongest, "");
        report.add("  records written, per round", "records", rotation->written, "");
        report.add("  records lost (written, in neither the log nor a backup)", "records", rotation->lost, "0");
        report.add("  records the log announces as dropped", "records", rotation->announcedDropped, "0");
        report.add("  older-rule writer (a process, a line a ms): dropped in " + rotations + " rotations", "lines",
                   {static_cast<double>(rotation->olderRuleDropped)}, "0");
        report.add("    of lines it tried to write", "lines", {static_cast<double>(rotation->olderRuleTried)}, "");
        if (rotation->failedRounds != 0) {
            report.add("  rounds whose peers did not start or report", "rounds",
                       {static_cast<double>(rotation->failedRounds)}, "0");
        }
    }
    report.add("anchor: emptying a 10 MiB file just written (not flushed)", "ms", figures.anchors.truncation, "");
    report.add("anchor: the same after FlushFileBuffers", "ms", figures.anchors.flushedTruncation, "");
    report.add("anchor: emptying one of the log's size when emptied (median)", "ms",
               figures.anchors.truncationAtLogSize, "");
    report.add("anchor: renaming a closed 10 MiB file (MoveFileW)", "ms", figures.anchors.rename, "");
    report.add("anchor: a 10 MiB file's last 64 KiB onto another's end", "ms", figures.anchors.tailCopy, "");
    report.add("longest host call of 100,000 (1,000 chars) through rotations", "ms", figures.longestCallMs, "<= 6");
    report.add("  rotations during those calls", "backups", figures.callRotations, "one a 10 MiB");
    report.add("one record of 1,000 chars (UTF-8), own work beside the floor", "us", figures.ownWorkUs, "<= 2");
    report.print();

    // Leaves the log with nothing but its mark and removes the backups, so that a finished run
    // does not keep megabytes in the temporary folder.
    resetFile(logPath(), kLogName);
    deleteBackups();
    return 0;
}
