#pragma once

// What the rotation's figure runs share: sizes as the runs show them, the
// log's files, the rows every run reports of its audit, and a volume filled
// up to a given free space.
#include "FigureAudit.h"
#include "FigureTable.h"

#include <cstdio>
#include <string>

namespace bench {

constexpr wchar_t kFigureLog[] = L"Trelm.log";

double inMiB(long long bytes);
// As a multiple of the log's limit.
double inLimits(long long bytes);
// The size as the folder's listing has it: no open, so no sharing to meet; -1 when absent.
long long listedBytes(const std::wstring& path);
std::size_t backupCount(const std::wstring& folder);
long long freeBytes(const std::wstring& folder);

// The audit's rows, of the case or of the control.
void sampleAudit(FigureTable& table, bool control, const FigureAudit& audit);

// Makes the case and its control in turns, `runs` times each: `attempt(table,
// control)` is true when it could run. Prints the table; true when every one ran.
template <typename Attempt>
bool besideControl(FigureTable& table, const char* run, unsigned runs, Attempt&& attempt) {
    bool all = true;
    for (unsigned n = 0; n < runs; ++n) {
        std::fprintf(stderr, "%s: run %u of %u\n", run, n + 1, runs);
        all = attempt(table, false) && all;
        all = attempt(table, true) && all;
    }
    table.print();
    return all;
}

// Writes `bytes` into a new file `path` (in blocks; less if the volume fills first).
bool writeFiller(const std::wstring& path, long long bytes);

}  // namespace bench
