// The stress and fault runs, and the child processes they start.
//
//   halvex-stress records [--processes 4] [--threads 2] [--records 8000] [--letters 600] [--pace 1]
//                         [--log Trelm.log]
//   halvex-stress kills   [--writers 3] [--threads 2] [--rounds 3] [--hold-ms 200] [--copy-mib 64]
//                         [--timed 1] [--log Trelm.log]
//   halvex-stress faults  [--read-only-folder F] [--read-only-log-folder F] [--small-volume F]
//   halvex-stress input   [--processes 4] [--threads 8] [--calls 100000] [--delivering 1]
//                         [--delivered-calls 4000] [--seed 1] [--large 1] [--strict-xml 1]
//   halvex-stress cycles  [--cycles 1000] [--warm-up 20] [--held-every 10]
//   halvex-stress sustained [--processes 4] [--threads 8] [--seconds 5] [--log Trelm.log] [--follow 0]
//   halvex-stress mapped  [--processes 3] [--threads 2] [--mapped-reader-seconds 20] [--pace 1]
//                         [--log Trelm.log]
//   halvex-stress all     (each of the above with its defaults)
//
// records: --records per thread, each with up to --letters letters, a 1 ms
// pause after every --pace records of a thread (0: none; at full speed two
// rotations can fall in one second). kills: --timed 0 checks that the others
// take over, not how fast. input: --delivering processes have the broker
// installed and make --delivered-calls each (every accepted call pauses 50 ms
// there); the others make the rest of --calls; --large 0 keeps texts to 64 KiB;
// --strict-xml 0 no longer fails payloads with characters that XML 1.0 forbids.
// cycles: a host that loads the DLL, signs in once and frees it, --cycles
// times after --warm-up cycles that are not measured; in every --held-every-th
// cycle a peer holds the log's mutex during the call (0: never).
// sustained: every thread writes numbered records at full speed for
// --seconds; lost or doubled records fail it, while the live file and every
// backup staying below twice the limit and no record dropped are aims it
// reports; --follow 1 runs trelm-log --follow beside the writers and fails
// unless it showed every record once, in order (as the files hold them after). mapped: a reader maps the live log read-only for
// --mapped-reader-seconds once it holds 1 MiB, while the writers go on 10 s
// longer (--pace as for records); records in two backups fail it, the live
// file's size 10 s after the mapping ended is an aim (below twice the limit).
//
// Each run prints a table and one JSON line, and ends with 0 when all its
// checks hold.
#include "CallerRoles.h"
#include "Runs.h"
#include "StressConstants.h"
#include "StressOptions.h"
#include "WriterRoles.h"

#include <cstdio>
#include <string>

namespace {

using stress::StressOptions;

struct Command {
    const wchar_t* name;
    int (*run)(const StressOptions&);
};

const Command kRuns[] = {
    {L"records", stress::recordRun},
    {L"kills", stress::killRun},
    {L"faults", stress::faultRun},
    {L"input", stress::inputRun},
    {L"cycles", stress::cycleRun},
    {L"sustained", stress::sustainedRun},
    {L"mapped", stress::mappedRun},
};

const Command kRoles[] = {
    {L"write-records", stress::writeRecordsRole},
    {L"hold-mutex", stress::holdMutexRole},
    {L"hold-mutex-on-cue", stress::holdMutexOnCueRole},
    {L"call-plain", stress::callPlainRole},
    {L"call-inputs", stress::callInputsRole},
};

int usage() {
    std::fputs("usage: halvex-stress records|kills|faults|input|cycles|sustained|mapped|all [--option value ...]\n",
               stderr);
    return stress::kUsage;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        return usage();
    }
    const std::wstring command = argv[1];
    StressOptions options;
    if (!options.parse(argc, argv, 2)) {
        return usage();
    }
    if (command == L"all") {
        int result = 0;
        for (const Command& run : kRuns) {
            result |= run.run(options);
        }
        return result;
    }
    const auto find = [&](const auto& table) -> const Command* {
        for (const Command& entry : table) {
            if (command == entry.name) {
                return &entry;
            }
        }
        return nullptr;
    };
    if (const Command* run = find(kRuns)) {
        return run->run(options);
    }
    if (const Command* role = find(kRoles)) {
        return role->run(options);
    }
    return usage();
}
