#pragma once

// What the rotation's figure runs share: sizes as the runs show them, the
// log's files, the rows every run reports of its audit, and a volume filled
// up to a given free space.
#include "FigureAudit.h"
#include "FigureTable.h"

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

// Writes `bytes` into a new file `path` (in blocks; less if the volume fills first).
bool writeFiller(const std::wstring& path, long long bytes);

}  // namespace bench
