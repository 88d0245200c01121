#pragma once

#include "sources/LogSources.h"

#include <cstdint>
#include <filesystem>

namespace trelm {

// A backup that is still the start of its live log: a rotation copied part
// or all of the log into it, but the log was not emptied yet (a slice of a
// larger log, a reader that mapped the log, a copier that died after naming
// it). It is told by content: no larger than the log, at least both ends
// long, and its first and last kPendingCheckBytes are where the log holds
// them. Each backup the DLL made after it of the same log begins with a
// mark of its own and then what follows in the log: those are pending too,
// told the same way at the offset where the one before ends. Their records
// are then in the backups and the log; the live log is read only from where
// the last of them ends.
struct PendingBackup {
    std::filesystem::path path;
    std::uint64_t size = 0;
};

// The largest of `backups` that `live` begins with, if any.
bool findPendingBackup(const std::filesystem::path& live, const std::vector<LogSource>& backups,
                       PendingBackup& pending);
// After `pending`, the backups that hold what follows it in `live`, one
// after the other; `end` is where the last of them ends in the log.
std::vector<std::filesystem::path> findPendingSequels(const std::filesystem::path& live,
                                                      const std::vector<LogSource>& backups,
                                                      const PendingBackup& pending, std::uint64_t& end);

// For each live log among `files`, the backup before it that it still
// begins with: the live log is read on from that backup's end, as if the
// two were one file, so that no record is shown twice.
void skipPendingSlices(std::vector<LogSource>& files);

}  // namespace trelm
