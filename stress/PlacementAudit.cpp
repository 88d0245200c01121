/*
 * Matches what the writers say they wrote against what the log set holds, and turns the
 * differences into figures and checks. `auditPlacements` sorts the whole records into numbered
 * ones, drop notices and others in one pass over the files, then settles the counts per writer
 * thread and the losses per process. `reportPlacements` works from the finished audit alone and
 * does not go back to the files.
 */
#include "PlacementAudit.h"

#include "DroppedNotices.h"
#include "NumberedRecords.h"
#include "RecordPlaces.h"
#include "StressConstants.h"
#include "StressReport.h"

#include "FileContents.h"

#include <algorithm>
#include <cstdio>

namespace stress {
namespace {

// Writer threads of one process share the tag's part before its thread.
std::wstring processOf(const std::wstring& tag) { return tag.substr(0, tag.rfind(L't')); }

}  // namespace

PlacementAudit auditPlacements(const std::wstring& folder, const std::wstring& log,
                               const std::map<std::wstring, unsigned>& written, long long boundBytes) {
    PlacementAudit audit;
    RecordPlaces places;
    std::map<std::wstring, std::wstring> processIds;     // writer process -> its process id
    std::map<std::wstring, unsigned long long> dropped;  // process id -> records it said it dropped
    // The audit reads the backups first, the live log last; the writers have ended.
    const std::size_t backups = backupNames(folder, log).size();
    const auto files = auditLogSet(folder, log, [&](std::size_t file, const std::wstring&, const RecordFields* f) {
        std::wstring tag;
        unsigned n = 0;
        if (f == nullptr) {
            return;
        }
        if (parseNumberedMessage(f->message, tag, n)) {
            // The index tells a backup from the live log only while `auditLogSet` goes through the
            // files backups first: with 2 backups, files 0 and 1 are backups and file 2 is the
            // live log.
            places.see(tag, n, file, file < backups);
            // The tags p3t0 and p3t1 both map to p3, and `emplace` keeps the first id found for
            // it.
            processIds.emplace(processOf(tag), f->contexts[0]);
        } else if (const unsigned long count = bench::droppedInNotice(f->message)) {
            dropped[f->contexts[0]] += count;
            audit.announcedDropped += count;
        } else {
            ++audit.other;
        }
    });
    audit.log = summarize(files);
    for (const LogFileAudit& file : files) {
        audit.backupsOverBound += file.backup && file.bytes >= boundBytes ? 1 : 0;
        // Backups leave `liveBytes` as it was, so it stays 0 when the set has no live log.
        audit.liveBytes = file.backup ? audit.liveBytes : file.bytes;
        audit.totalBytes += file.bytes;
    }
    std::map<std::wstring, unsigned long long> missing;  // writer process -> its records missing
    for (const auto& [tag, count] : written) {
        const RecordPlaces::Writer writer = places.result(tag, count);
        audit.written += count;
        audit.found += writer.found;
        audit.missing += writer.missing;
        audit.missingLast += writer.missingLast;
        audit.doubled += writer.doubled;
        audit.inTwoBackups += writer.inTwoBackups;
        audit.tripled += writer.tripled;
        audit.repeated += writer.repeated;
        // Notices are counted by process id, not by thread, so the missing records are summed per
        // process before the two are compared.
        missing[processOf(tag)] += writer.missing;
    }
    // Records of writers that never reported cannot have been expected.
    for (const std::wstring& tag : places.tags()) {
        if (written.count(tag) == 0) {
            audit.other += places.result(tag, 0).found;
        }
    }
    for (const auto& [process, count] : missing) {
        const auto id = processIds.find(process);
        // A process with no numbered record found has no known id, so all its missing records
        // count as lost.
        const unsigned long long announced = id == processIds.end() ? 0 : dropped[id->second];
        // `min` keeps the unsigned subtraction from wrapping: 5 missing and 3 announced leave 2
        // lost, 5 missing and 8 announced leave 0. Doing this per process keeps the surplus
        // notices of one from hiding the losses of another.
        audit.lost += count - std::min(count, announced);
    }
    return audit;
}

void reportPlacements(StressReport& report, const PlacementAudit& audit) {
    report.figure("records written (all threads)", audit.written);
    report.figure("records found in the log and its backups", audit.found);
    report.figure("records missing", audit.missing);
    report.figure("  of them announced as dropped (the writers' notices)", audit.announcedDropped);
    report.figure("records lost (missing beyond what was announced)", audit.lost);
    report.figure("records missing at a thread's end (queued when its log closed)", audit.missingLast);
    report.figure("records in two files or more (doubled)", audit.doubled);
    report.figure("  of them in two backups or more", audit.inTwoBackups);
    report.figure("  of them in three files or more", audit.tripled);
    report.figure("records twice within one file", audit.repeated);
    report.figure("other whole records (notices, writers that did not report)", audit.other);
    report.figure("rotations (dated backups)", audit.log.backups);

    report.check("every line of the log and its backups is a whole record", audit.log.badLines == 0,
                 numberText(audit.log.badLines) + " bad lines; " + testing_support::toUtf8(audit.log.firstBadLine));
    report.check("no backup is partial", audit.log.partialBackups == 0,
                 numberText(audit.log.partialBackups) + " partial");
    // Announced drops do not fail this check, since they are already taken off `lost`; they only
    // miss the aim below.
    report.check("0 records lost", audit.lost == 0, numberText(audit.lost) + " lost");
    report.aim("0 records dropped", audit.announcedDropped == 0, numberText(audit.announcedDropped) + " dropped");
}

std::string againstLimit(long long bytes) {
    char text[64];
    // The casts keep the fraction that integer division would cut: one and a half times the limit
    // shows as 1.50.
    std::snprintf(text, sizeof text, "%lld bytes, %.2f x the limit", bytes,
                  static_cast<double>(bytes) / static_cast<double>(kRotationSizeBytes));
    return text;
}

}  // namespace stress
