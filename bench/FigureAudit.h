#pragma once

// Where every record a writer's call returned for went: counted in the live
// log and in every backup beside it, with what the writers' notices say
// they dropped and why, and the notices of rotations that were held up.
#include <map>
#include <string>

namespace bench {

struct FigureAudit {
    unsigned long long written = 0;
    unsigned long long missing = 0;
    // Of them, a writer's last ones: what it still had queued when it closed the log.
    unsigned long long missingLast = 0;
    unsigned long long doubled = 0;       // in two files or more
    unsigned long long inTwoBackups = 0;  // of them, in two backups or more
    unsigned long long repeated = 0;      // twice within one file
    unsigned long long saidBusy = 0;      // the writers' notices: dropped, the file busy
    unsigned long long saidDiskFull = 0;  // dropped, the disk full
    // Missing beyond what its process said it dropped, summed over the processes.
    unsigned long long lost = 0;
    unsigned heldUpNotices = 0;       // "The log's rotation was held up ..."
    unsigned heldUpByClaimNotices = 0;  // of them, by another process's rotation
    std::wstring firstHeldUpNotice;
    std::size_t badLines = 0;  // not a whole record: a line of two halves, say
    std::size_t backups = 0;
    std::size_t partialBackups = 0;
    long long largestBackupBytes = 0;
    long long liveBytes = 0;
};

// `written`: what each writer thread ("<process>t<thread>") says it wrote.
FigureAudit auditFigures(const std::wstring& folder, const std::wstring& log,
                         const std::map<std::wstring, unsigned>& written);

}  // namespace bench
