// The rotation's figures from the real target code in real processes under
// Wine: each neighbour's case beside its control (the same run with the
// neighbour's action left out), a few runs of each.
//
//   rotation_figures stalled      [--runs 4]
//   rotation_figures oversized    [--runs 3]
//   rotation_figures held-backup  [--runs 3]
//   rotation_figures small-disk   [--runs 3] --small-volume F --roomy-volume F
//                                 --burst-volume F --burst-control-volume F
//   rotation_figures writer|one-call ...  (its child processes, see TimedCallWriter.h)
//
// bench/rotation-figures.sh mounts the volumes and runs them all.
#include "RotationFigureRuns.h"
#include "TimedCallWriter.h"

#include "StressOptions.h"

#include <cstdio>
#include <string>

namespace {

struct Command {
    const wchar_t* name;
    int (*run)(const stress::StressOptions&);
};

const Command kCommands[] = {
    {L"stalled", bench::stalledCopierRun},
    {L"oversized", bench::oversizedLogRun},
    {L"held-backup", bench::heldBackupRun},
    {L"small-disk", bench::smallDiskRun},
    {L"writer", bench::timedCallWriterMain},
    {L"one-call", bench::oneCallMain},
};

constexpr int kUsage = 64;

}  // namespace

int wmain(int argc, wchar_t** argv) {
    stress::StressOptions options;
    if (argc >= 2 && options.parse(argc, argv, 2)) {
        for (const Command& command : kCommands) {
            if (std::wstring(argv[1]) == command.name) {
                return command.run(options);
            }
        }
    }
    std::fputs("usage: rotation_figures stalled|oversized|held-backup|small-disk [--option value ...]\n", stderr);
    return kUsage;
}
