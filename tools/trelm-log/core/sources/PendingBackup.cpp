#include "sources/PendingBackup.h"

#include "ReaderConstants.h"
#include "sources/LogFile.h"

#include <algorithm>

namespace trelm {

bool findPendingBackup(const std::filesystem::path& live, const std::vector<LogSource>& backups,
                       PendingBackup& pending) {
    std::uint64_t liveSize = 0;
    std::string liveStart;
    if (!fileSize(live, liveSize) || liveSize < 2 * kPendingCheckBytes ||
        !readBytes(live, 0, kPendingCheckBytes, liveStart) || liveStart.size() != kPendingCheckBytes) {
        return false;
    }
    bool found = false;
    std::size_t looked = 0;
    // The newest first, as the writer looks: a pending backup is the last one made.
    for (auto backup = backups.rbegin(); backup != backups.rend() && looked < kPendingCandidates; ++backup) {
        std::uint64_t size = 0;
        if (!backup->isBackup || !fileSize(backup->path, size) || size < 2 * kPendingCheckBytes || size > liveSize ||
            (found && size <= pending.size)) {
            continue;
        }
        ++looked;
        std::string start;
        std::string backupEnd;
        std::string liveEnd;
        if (readBytes(backup->path, 0, kPendingCheckBytes, start) && start == liveStart &&
            readBytes(backup->path, size - kPendingCheckBytes, kPendingCheckBytes, backupEnd) &&
            readBytes(live, size - kPendingCheckBytes, kPendingCheckBytes, liveEnd) && backupEnd == liveEnd) {
            pending.path = backup->path;
            pending.size = size;
            found = true;
        }
    }
    return found;
}

void skipPendingSlices(std::vector<LogSource>& files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        LogSource& live = files[i];
        if (live.isBackup || live.path == kStandardInput) {
            continue;
        }
        // The backups of the same folder and machine, read before it.
        std::vector<LogSource> before;
        for (std::size_t j = 0; j < i; ++j) {
            if (files[j].isBackup && files[j].machine == live.machine &&
                files[j].path.parent_path() == live.path.parent_path()) {
                before.push_back(files[j]);
            }
        }
        PendingBackup pending;
        if (!findPendingBackup(live.path, before, pending)) {
            continue;
        }
        live.startAt = pending.size;
        // Read right after it, the two run on as one text: a record the
        // slice cut in two is one record again.
        const auto at = std::find_if(files.begin(), files.end(),
                                     [&](const LogSource& source) { return source.path == pending.path; });
        if (at != files.end()) {
            at->pendingSlice = true;
            at->runsOn = static_cast<std::size_t>(at - files.begin()) + 1 == i;
        }
    }
}

}  // namespace trelm
