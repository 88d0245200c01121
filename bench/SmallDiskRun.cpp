// Small volumes, each a folder of its own on a volume the script mounts:
//
// 14 MiB free: 8 busy writer processes on a volume with 14 MiB
// free; 2 s after it is full, 26 MiB are freed. Control: the same writers,
// as long, on a roomy volume.
// A volume of 48 MiB: 2x2 writers at full speed fill it (16 MiB of it a
// file of another program's); 1.5 s after it is full that file goes.
// Control: the same on a volume of 128 MiB. (Each volume is mounted 12 MiB
// larger and that much is kept aside in a file from the start.)
//
// At the end the writers stop writing and live on, room is made for good
// (the kept-free filler goes, and what was kept aside) and each writes once
// more: what a host dropped while the disk was full it says once it can
// write again. The live log should stay bounded, a backup be kept once
// there is room, and every record not written be said.
#include "FigureRunParts.h"
#include "RotationFigureRuns.h"
#include "Stopwatch.h"
#include "WriterFleet.h"

#include "LogAudit.h"
#include "SizeMonitor.h"

#include "ScopedEnvironment.h"
#include "ScopedTempFolder.h"

#include <windows.h>

#include <cstdio>
#include <memory>

namespace bench {
namespace {

constexpr long long kMiB = 1024 * 1024;
// A volume with less than this free is full.
constexpr long long kFullBelowBytes = 512 * 1024;
constexpr unsigned long kFillWaitMs = 20000;
constexpr unsigned long kBackupPollMs = 5;
// Once told to stop writing, the threads end the call they are in within this.
constexpr unsigned long kPauseSettleMs = 200;
// With room made, what a busy file held back goes out with the pool's retry a second later.
constexpr unsigned long kLastWordsMs = 1500;
constexpr long long kBurstEndRoomBytes = 12 * kMiB;
// The 8 processes are busy hosts, a millisecond's pause after every 10
// records, so that the roomy control does not fill its volume as well.
constexpr unsigned kBusyPace = 10;

struct VolumeCase {
    std::wstring volume;     // Wine's path of the mounted volume, with its backslash
    unsigned processes = 1;
    unsigned threads = 1;
    unsigned pace = 0;             // a millisecond's pause after this many records of a thread; 0: full speed
    long long keepFreeBytes = -1;  // filled up to this (and the freed file) before the writers go; -1: not
    long long freedBytes = 0;      // another program's file, deleted once the volume has been full a while
    unsigned long fullHoldMs = 0;  // how long it stays full before that
    unsigned long afterMs = 0;     // the writers go on this long once room is made
    double fixedFullMs = -1;       // when "full" comes, for a volume that does not fill (-1: wait for it)
    // Kept aside from the start (a file of its own), and with the kept-free filler
    // deleted once the writers have stopped writing: room, for good, for what they say then.
    long long endRoomBytes = 0;
};

// What a folder of the log holds, for a run kept to be looked at.
void showFiles(const std::wstring& folder) {
    std::fprintf(stderr, "  kept: %ls\n", folder.c_str());
    for (const stress::LogFileAudit& file : stress::auditLogSet(folder, kFigureLog)) {
        std::fprintf(stderr, "    %ls: %lld bytes, mark %d, ends with a line end %d, %zu lines, %zu bad%ls%ls\n",
                     file.name.c_str(), file.bytes, file.hasMark ? 1 : 0, file.endsWithLineEnd ? 1 : 0, file.lines,
                     file.badLines, file.badSamples.empty() ? L"" : L"; first: ",
                     file.badSamples.empty() ? L"" : file.badSamples.front().c_str());
    }
}

bool keepFiles = false;

// When the writers' volume was full, ms after they went; -1 when it never was.
double attempt(FigureTable& table, bool control, const VolumeCase& shape) {
    const testing_support::ScopedTempFolder results;  // not on the small volume
    const std::wstring folder = shape.volume + testing_support::uniqueName(L"figures") + L"\\";
    if (!::CreateDirectoryW(folder.c_str(), nullptr)) {
        std::fprintf(stderr, "small disk: no folder on %ls\n", shape.volume.c_str());
        return -1;
    }
    const std::wstring freed = folder + L"another-programs-file.bin";
    const std::wstring full = folder + L"full.bin";
    const std::wstring endRoom = folder + L"room-for-the-end.bin";
    bool filled = shape.endRoomBytes == 0 || writeFiller(endRoom, shape.endRoomBytes);
    if (shape.keepFreeBytes >= 0) {
        filled = writeFiller(full, freeBytes(folder) - shape.keepFreeBytes - shape.freedBytes) && filled;
    }
    filled = writeFiller(freed, shape.freedBytes) && filled;
    table.sample("free when the writers went (GetDiskFreeSpaceExW)", "MiB", control, inMiB(freeBytes(folder)));
    std::unique_ptr<WriterFleet> writers;
    {
        const testing_support::ScopedTempVariables onTheVolume(folder);
        writers = std::make_unique<WriterFleet>(FleetShape{L"w", shape.processes, shape.threads, shape.pace, false, true},
                                                results.path());
    }
    if (!filled || !writers->ready()) {
        std::fprintf(stderr, "small disk: the volume could not be filled or the writers did not start\n");
        testing_support::removeTree(folder);
        return -1;
    }
    stress::SizeMonitor live(folder + kFigureLog);
    writers->go();
    const double went = counterMs();
    double fullMs = -1;
    while (counterMs() - went < (shape.fixedFullMs >= 0 ? shape.fixedFullMs : kFillWaitMs)) {
        if (shape.fixedFullMs < 0 && freeBytes(folder) < kFullBelowBytes) {
            fullMs = counterMs() - went;
            break;
        }
        ::Sleep(1);
    }
    ::Sleep(shape.fullHoldMs);
    const long long liveWhenFreed = listedBytes(folder + kFigureLog);
    const std::size_t backupsWhenFreed = backupCount(folder);
    ::DeleteFileW(freed.c_str());
    const double freedAt = counterMs();
    double firstBackupMs = -1;
    while (counterMs() - freedAt < shape.afterMs) {
        if (firstBackupMs < 0 && backupCount(folder) > backupsWhenFreed) {
            firstBackupMs = counterMs() - freedAt;
        }
        ::Sleep(kBackupPollMs);
    }
    // The hosts stop writing and live on; room is made for good; each writes
    // once more, which says what it dropped, and what it still held goes out.
    writers->pause();
    ::Sleep(kPauseSettleMs);
    const long long liveAtPause = listedBytes(folder + kFigureLog);
    const long long freeAtPause = freeBytes(folder);
    ::DeleteFileW(full.c_str());
    ::DeleteFileW(endRoom.c_str());
    ::Sleep(kLastWordsMs);
    const bool ended = writers->stop();
    live.stop();
    const FigureAudit audit = auditFigures(folder, kFigureLog, writers->written());
    if (keepFiles) {
        showFiles(folder);
    }

    table.sample("the volume full after the writers went", "ms", control, fullMs);
    table.sample("live log when room was made", "MiB", control, inMiB(liveWhenFreed));
    table.sample("backups when room was made", "files", control, static_cast<double>(backupsWhenFreed));
    table.sample("first backup after room was made (-1: none)", "ms", control, firstBackupMs);
    table.sample("backups made after room was made", "files", control,
                 static_cast<double>(audit.backups - backupsWhenFreed));
    table.sample("live log, largest seen (polled every ms)", "MiB", control, inMiB(live.largest()));
    table.sample("live log when the writers stopped writing", "MiB", control, inMiB(liveAtPause));
    table.sample("free then", "MiB", control, inMiB(freeAtPause));
    table.sample("free at the end, room made for their last records", "MiB", control, inMiB(freeBytes(folder)));
    sampleAudit(table, control, audit);
    table.sample("every writer ended and reported (1 yes)", "", control, ended ? 1 : 0);
    if (!keepFiles) {
        testing_support::removeTree(folder);
    }
    return fullMs;
}

std::wstring withSlash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\') {
        folder += L'\\';
    }
    return folder;
}

bool fourteenFree(unsigned runs, const std::wstring& small, const std::wstring& roomy) {
    FigureTable table("small disk: 8 processes (1 ms after every 10 records), 14 MiB free, 26 MiB freed 2 s after "
                      "it is full, 3 s more; control: the same, as long, on a roomy volume");
    const VolumeCase shape{small, 8, 1, kBusyPace, 14 * kMiB, 26 * kMiB, 2000, 3000, -1};
    double caseFullMs = 0;  // the control's writers go on as long as the case's did
    return besideControl(table, "small disk, 14 MiB free", runs, [&](FigureTable& rows, bool control) {
        if (!control) {
            caseFullMs = attempt(rows, false, shape);
            return caseFullMs >= 0;
        }
        VolumeCase roomyShape = shape;
        roomyShape.volume = roomy;
        roomyShape.keepFreeBytes = -1;
        roomyShape.freedBytes = 0;
        roomyShape.fixedFullMs = caseFullMs >= 0 ? caseFullMs : 0;
        attempt(rows, true, roomyShape);
        return true;
    });
}

bool burstOnAFullVolume(unsigned runs, const std::wstring& small, const std::wstring& larger) {
    FigureTable table("small volume: 2x2 writers at full speed fill a 48 MiB volume (16 MiB of it another "
                      "program's file, deleted 1.5 s after it is full), 3 s more; control: a 128 MiB volume");
    return besideControl(table, "small volume, 48 MiB", runs, [&](FigureTable& rows, bool control) {
        const VolumeCase shape{control ? larger : small, 2, 2, 0, -1, 16 * kMiB, 1500, 3000, -1, kBurstEndRoomBytes};
        return attempt(rows, control, shape) >= 0 || control;
    });
}

}  // namespace

int smallDiskRun(const stress::StressOptions& options) {
    const unsigned runs = options.number(L"runs", 3);
    const std::wstring small = withSlash(options.text(L"small-volume"));
    const std::wstring roomy = withSlash(options.text(L"roomy-volume"));
    const std::wstring burst = withSlash(options.text(L"burst-volume"));
    const std::wstring burstControl = withSlash(options.text(L"burst-control-volume"));
    keepFiles = options.number(L"keep-files", 0) != 0;
    bool all = true;
    if (small.empty() || roomy.empty()) {
        std::fprintf(stderr, "small disk: give --small-volume and --roomy-volume (bench/rotation-figures.sh mounts them)\n");
        all = false;
    } else {
        all = fourteenFree(runs, small, roomy) && all;
    }
    if (burst.empty() || burstControl.empty()) {
        std::fprintf(stderr, "small volume: give --burst-volume and --burst-control-volume\n");
        all = false;
    } else {
        all = burstOnAFullVolume(runs, burst, burstControl) && all;
    }
    return all ? 0 : 1;
}

}  // namespace bench
