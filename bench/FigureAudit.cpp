/*
 * Reads the live log and its backups once and sets what they hold against the counts the writers
 * gave. The callback sorts each line: a numbered record goes to `places` under its writer's tag, a
 * notice adds to the totals and to `dropped` under its process id. Only after the last file can
 * the loops below say what is missing, since a record may stand in any of them.
 */
#include "FigureAudit.h"

#include "DroppedNotices.h"
#include "LogAudit.h"
#include "NumberedRecords.h"
#include "RecordPlaces.h"

#include "logging/targets/LogTargetConstants.h"

#include <algorithm>
#include <cwchar>
#include <set>

namespace bench {
namespace {

// Writer threads of one process share the tag's part before its thread.
std::wstring processOf(const std::wstring& tag) { return tag.substr(0, tag.rfind(L't')); }

unsigned long diskFullInNotice(const std::wstring& message) {
    unsigned long dropped = 0;
    return std::swscanf(message.c_str(), yarv::targets::kDiskFullRecordsFormat, &dropped) == 1 ? dropped : 0;
}

// Only the fixed text before the format's first % is compared, so the notice counts whatever
// values were filled in after it.
bool isHeldUpNotice(const std::wstring& message) {
    const std::wstring format = yarv::targets::kRotationHeldUpFormat;
    const std::wstring start = format.substr(0, format.find(L'%'));
    return message.compare(0, start.size(), start) == 0;
}

}  // namespace

FigureAudit auditFigures(const std::wstring& folder, const std::wstring& log,
                         const std::map<std::wstring, unsigned>& written) {
    FigureAudit audit;
    stress::RecordPlaces places;
    // `written` knows a process by its tag, a notice only by its process id. The numbered records
    // carry both and so join the two.
    std::map<std::wstring, std::wstring> processIds;     // writer process -> its process id
    std::map<std::wstring, unsigned long long> dropped;  // process id -> records it said it dropped
    // A notice in a backup the log could not be emptied after is in the live
    // log too: the same line (its time to the millisecond, process and
    // thread) counts once.
    std::set<std::wstring> notices;
    // The callback takes a file index below this count for a backup, so the folder must not change
    // between this call and the audit.
    const std::size_t backups = stress::backupNames(folder, log).size();
    const auto files = stress::auditLogSet(
        folder, log, [&](std::size_t file, const std::wstring& line, const stress::RecordFields* fields) {
            std::wstring tag;
            unsigned n = 0;
            if (fields == nullptr) {
                return;
            }
            // Tested before the notices' set, which drops repeated lines: a record found twice
            // must reach `places` both times to be counted as doubled or repeated.
            if (stress::parseNumberedMessage(fields->message, tag, n)) {
                places.see(tag, n, file, file < backups);
                processIds.emplace(processOf(tag), fields->contexts[0]);
            } else if (!notices.insert(line).second) {
                return;
            } else if (const unsigned long busy = droppedInNotice(fields->message)) {
                dropped[fields->contexts[0]] += busy;
                audit.saidBusy += busy;
            } else if (const unsigned long full = diskFullInNotice(fields->message)) {
                dropped[fields->contexts[0]] += full;
                audit.saidDiskFull += full;
            } else if (isHeldUpNotice(fields->message)) {
                ++audit.heldUpNotices;
                audit.heldUpByClaimNotices +=
                    fields->message.find(yarv::targets::kHeldUpByClaim) != std::wstring::npos ? 1 : 0;
                if (audit.firstHeldUpNotice.empty()) {
                    audit.firstHeldUpNotice = fields->message;
                }
            }
        });
    const stress::LogSetSummary summary = stress::summarize(files);
    audit.badLines = summary.badLines;
    audit.backups = summary.backups;
    audit.partialBackups = summary.partialBackups;
    audit.largestBackupBytes = summary.largestBackupBytes;
    for (const stress::LogFileAudit& file : files) {
        // A backup leaves the value as it was; the live log sets it. Without a live log it stays
        // 0.
        audit.liveBytes = file.backup ? audit.liveBytes : file.bytes;
    }
    std::map<std::wstring, unsigned long long> missing;  // writer process -> its records missing
    // Goes by what was written, not by what was found, so a writer without a single record in the
    // files is asked about too.
    for (const auto& [tag, count] : written) {
        const stress::RecordPlaces::Writer writer = places.result(tag, count);
        audit.written += count;
        audit.missing += writer.missing;
        audit.missingLast += writer.missingLast;
        audit.doubled += writer.doubled;
        audit.inTwoBackups += writer.inTwoBackups;
        audit.repeated += writer.repeated;
        missing[processOf(tag)] += writer.missing;
    }
    for (const auto& [process, count] : missing) {
        const auto id = processIds.find(process);
        // A process none of whose records was found has no known id, so all its missing records
        // count as lost.
        const unsigned long long said = id == processIds.end() ? 0 : dropped[id->second];
        // Taken process by process, so that one's surplus cannot hide another's loss. With 5
        // missing and 3 said dropped, 2 are lost; with 3 missing and 5 said, min gives 0 where the
        // unsigned subtraction would wrap.
        audit.lost += count - std::min(count, said);
    }
    return audit;
}

}  // namespace bench
