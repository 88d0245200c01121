#pragma once

#include "LogAudit.h"

#include <map>
#include <string>

namespace stress {

class StressReport;

// What became of numbered records written through rotations: where each
// landed in the log and its backups, and what the writers announced they
// dropped.
struct PlacementAudit {
    unsigned long long written = 0;
    unsigned long long found = 0;
    unsigned long long missing = 0;
    unsigned long long announcedDropped = 0;
    // Missing beyond what its process announced, summed over the processes.
    unsigned long long lost = 0;
    // Missing at the end of a writer's records: what it had queued when it closed the log.
    unsigned long long missingLast = 0;
    unsigned long long doubled = 0;  // in two files or more
    unsigned long long inTwoBackups = 0;
    unsigned long long tripled = 0;
    unsigned long long repeated = 0;  // twice within one file
    // Whole records neither numbered nor a dropped-records notice (other
    // notices of the writers, or records of a writer that never reported).
    unsigned long long other = 0;
    LogSetSummary log;
    long long liveBytes = 0;  // the live log as the audit found it
    long long totalBytes = 0;  // the live log and every backup
    std::size_t backupsOverBound = 0;
};

// `written`: what each writer thread ("p<process>t<thread>") says it wrote.
// Backups of `boundBytes` or more are counted as over the bound.
PlacementAudit auditPlacements(const std::wstring& folder, const std::wstring& log,
                               const std::map<std::wstring, unsigned>& written, long long boundBytes);

// The figures every such run shows, the checks that fail it (a record
// lost, a torn line, a partial backup) and the aim of no record dropped,
// which is reported, not checked. Each run checks doubling as it means it.
void reportPlacements(StressReport& report, const PlacementAudit& audit);

// A size against the log's limit, as "<bytes> bytes, <multiple> x the limit".
std::string againstLimit(long long bytes);

}  // namespace stress
