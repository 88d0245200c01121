#pragma once

// Counts in the shared log and its backups, read in blocks, so that logs of
// hundreds of MiB are counted within a 32-bit process.
#include <string>
#include <vector>

namespace bench {

struct LogTally {
    unsigned long long records = 0;  // whose logging call named the channel
    // What the log's own notices say this process and others dropped.
    unsigned long long announcedDropped = 0;
};

LogTally tallyLog(const std::vector<std::wstring>& paths, const std::wstring& channel);

}  // namespace bench
