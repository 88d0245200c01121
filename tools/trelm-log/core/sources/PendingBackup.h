#pragma once

#include "sources/LogSources.h"

#include <cstdint>
#include <filesystem>

namespace trelm {

// A backup that is still the start of its live log: a rotation copied part
// or all of the log into it, but the log was not emptied yet (a slice of a
// larger log, a reader that mapped the log, a copier that died after naming
// it). It is told as the DLL tells it, by content: no larger than the log,
// at least both ends long, and its first and last kPendingCheckBytes are
// where the log holds them. Its records are then in both files; the live
// log is read only from where the backup ends.
struct PendingBackup {
    std::filesystem::path path;
    std::uint64_t size = 0;
};

// The largest of `backups` that `live` begins with, if any.
bool findPendingBackup(const std::filesystem::path& live, const std::vector<LogSource>& backups,
                       PendingBackup& pending);

// For each live log among `files`, the backup before it that it still
// begins with: the live log is read on from that backup's end, as if the
// two were one file, so that no record is shown twice.
void skipPendingSlices(std::vector<LogSource>& files);

}  // namespace trelm
