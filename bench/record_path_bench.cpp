// Cost of one record through the shared file target, against the bare Win32
// sequence every record must pay anyway: wait for the named mutex, seek to
// the end, one write of a line of the same length, release.
//
//   record_path_bench [records per round] [rounds]
#include "logging/targets/LogTargetDefault.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const wchar_t kMessage[] = L"Halvex5 Message Payload: <QXRKSVStatus><Status>abc</Status> <CallerID>xyz</CallerID></QXRKSVStatus>";

// Converts a tick difference to seconds by dividing by the counter's ticks per second: 30,000
// ticks at 10 MHz give 0.003.
double seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Mean seconds per call. The clock is read only outside the loop, so its own cost is spread over
// all records.
double timeTarget(yarv::LogTargetDefault& target, unsigned records) {
    LARGE_INTEGER start, end;
    ::QueryPerformanceCounter(&start);
    for (unsigned i = 0; i < records; ++i) {
        target.writeWide(30, L"812", L"QEL", L"Halvex5EventHandler", L"Halvex5EventHandler", L"", L"", kMessage,
                         nullptr, 0);
    }
    ::QueryPerformanceCounter(&end);
    return seconds(start, end) / records;
}

double timeBare(HANDLE file, HANDLE mutex, const std::wstring& line, unsigned records) {
    LARGE_INTEGER start, end;
    ::QueryPerformanceCounter(&start);
    for (unsigned i = 0; i < records; ++i) {
        // An abandoned mutex still passes to this thread, so it counts as acquired and must be
        // released like any other.
        const DWORD result = ::WaitForSingleObject(mutex, 5);
        if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) {
            // After a timeout the thread doesn't own the mutex, so it must neither write nor
            // release.
            continue;
        }
        ::SetFilePointer(file, 0, nullptr, FILE_END);
        DWORD written = 0;
        ::WriteFile(file, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)), &written, nullptr);
        ::ReleaseMutex(mutex);
    }
    ::QueryPerformanceCounter(&end);
    return seconds(start, end) / records;
}

// Takes a copy, so sorting leaves the caller's order alone. Seven values yield index 3; an even
// count yields the upper middle one, index 2 of four. The vector must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // Both counts must be positive: the timers divide by records, and median needs at least one
    // round.
    const unsigned records = argc > 1 ? static_cast<unsigned>(std::atoi(argv[1])) : 20000;
    const unsigned rounds = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 7;

    wchar_t temp[MAX_PATH + 1];
    ::GetTempPathW(MAX_PATH + 1, temp);
    // The temporary path already ends in a backslash; the process id keeps simultaneous runs
    // apart.
    const std::wstring folder = std::wstring(temp) + L"record-path-bench-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);

    yarv::LogTargetDefault target;
    target.setName(L"QEL");
    if (!target.setLogFile(folder, L"bench-target.log") || !target.initialize()) {
        std::fprintf(stderr, "cannot open the target's file\n");
        return 1;
    }
    // The bare sequence writes a line of the target's length to its own file.
    std::wstring line;
    // These texts must match those in timeTarget, or the two sides would write lines of different
    // length.
    target.formatRecord(0, 30, L"812", L"QEL", L"Halvex5EventHandler", L"Halvex5EventHandler", L"", L"", kMessage,
                        line);
    line += L"\r\n";
    const std::wstring barePath = folder + L"bench-bare.log";
    HANDLE file = ::CreateFileW(barePath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Created unowned, so each wait in timeBare is balanced by its release.
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, L"bench-bare.log");

    std::vector<double> targetCosts, bareCosts;
    // Alternating the two within each round exposes both to the same drift in machine load.
    for (unsigned round = 0; round < rounds; ++round) {
        targetCosts.push_back(timeTarget(target, records));
        bareCosts.push_back(timeBare(file, mutex, line, records));
    }
    // Everything is closed before the deletions below, since the folder can be removed only once
    // it is empty.
    target.uninitialize();
    ::CloseHandle(file);
    ::CloseHandle(mutex);

    const double targetCost = median(targetCosts);
    const double bareCost = median(bareCosts);
    std::printf("records per round %u, rounds %u, line %u characters\n", records, rounds,
                static_cast<unsigned>(line.size()));
    std::printf("target  %.2f us per record\n", targetCost * 1e6);
    std::printf("bare    %.2f us per record\n", bareCost * 1e6);
    // A ratio of 1.250 means the target takes a quarter longer than the bare sequence.
    std::printf("ratio   %.3f\n", targetCost / bareCost);

    ::DeleteFileW((folder + L"bench-target.log").c_str());
    ::DeleteFileW(barePath.c_str());
    ::RemoveDirectoryW(folder.c_str());
    return 0;
}
