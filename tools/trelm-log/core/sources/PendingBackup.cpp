/*
 * Finds the backups whose contents a live log still holds, and has the log read from behind them.
 * skipPendingSlices drives this for each live log: findPendingBackup looks for the backup the log
 * begins with, and findPendingSequels follows the chain of backups from there. Matches are made by
 * size and by comparing bytes at both ends, not the whole contents. The results are left in the
 * entries themselves, as startAt, pendingSlice and runsOn.
 */
#include "sources/PendingBackup.h"

#include "ReaderConstants.h"
#include "sources/LogFile.h"

#include <algorithm>

namespace trelm {

// `backups` must be oldest first. `pending` is written only when a match is found.
bool findPendingBackup(const std::filesystem::path& live, const std::vector<LogSource>& backups,
                       PendingBackup& pending) {
    std::uint64_t liveSize = 0;
    std::string liveStart;
    // Twice the check length keeps the samples of the first and last bytes from overlapping.
    if (!fileSize(live, liveSize) || liveSize < 2 * kPendingCheckBytes ||
        !readBytes(live, 0, kPendingCheckBytes, liveStart) || liveStart.size() != kPendingCheckBytes) {
        return false;
    }
    bool found = false;
    std::size_t looked = 0;
    // The newest first, as the writer looks: a pending backup is the last one made.
    for (auto backup = backups.rbegin(); backup != backups.rend() && looked < kPendingCandidates; ++backup) {
        std::uint64_t size = 0;
        // After a match only a larger backup can replace it: with one of 5 MB found, one of 4 MB
        // is passed over unread.
        if (!backup->isBackup || !fileSize(backup->path, size) || size < 2 * kPendingCheckBytes || size > liveSize ||
            (found && size <= pending.size)) {
            continue;
        }
        // Counted after the size tests, so that files which cannot match do not use up the
        // kPendingCandidates tries.
        ++looked;
        std::string start;
        std::string backupEnd;
        std::string liveEnd;
        // Offsets are the same in both files, as the backup is a copy from the log's very start.
        // The last bytes are compared at the backup's end, not at the log's.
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

namespace {

// Whether `backup` holds, behind its own mark, the log's bytes from `at` on
// (first and last kPendingCheckBytes, or all of it when shorter); its length
// in the log, or 0.
std::uint64_t sequelAt(const std::filesystem::path& live, std::uint64_t liveSize, const std::filesystem::path& backup,
                       std::uint64_t at) {
    constexpr std::uint64_t kMark = 2;
    std::uint64_t size = 0;
    std::string mark;
    // A backup that holds only its mark adds nothing to the chain and is turned down too.
    if (!fileSize(backup, size) || size <= kMark || !readBytes(backup, 0, kMark, mark) || mark != "\xFF\xFE") {
        return 0;
    }
    const std::uint64_t length = size - kMark;
    // An odd length would put the next offset in the middle of a UTF-16 unit. For a backup of 102
    // bytes at offset 400 the length is 100, so the log must have at least 500 bytes.
    if (length % 2 != 0 || at + length > liveSize) {
        return 0;
    }
    const std::uint64_t check = std::min<std::uint64_t>(length, kPendingCheckBytes);
    std::string inBackup;
    std::string inLive;
    if (!readBytes(backup, kMark, check, inBackup) || !readBytes(live, at, check, inLive) || inBackup != inLive) {
        return 0;
    }
    // Up to kPendingCheckBytes the comparison above covered everything; only longer backups need
    // their end compared.
    if (length > check && (!readBytes(backup, size - check, check, inBackup) ||
                           !readBytes(live, at + length - check, check, inLive) || inBackup != inLive)) {
        return 0;
    }
    return length;
}

}  // namespace

std::vector<std::filesystem::path> findPendingSequels(const std::filesystem::path& live,
                                                      const std::vector<LogSource>& backups,
                                                      const PendingBackup& pending, std::uint64_t& end) {
    std::vector<std::filesystem::path> sequels;
    std::uint64_t liveSize = 0;
    // Set before anything can fail, so the caller gets a usable offset even with no sequels.
    end = pending.size;
    if (!fileSize(live, liveSize)) {
        return sequels;
    }
    // Each match moves `end`, so a backup turned down before may fit now and the search begins
    // anew. From 400, sequels of 102 and 52 bytes move it to 500 and then 550.
    for (bool more = true; more && sequels.size() < kPendingCandidates;) {
        more = false;
        for (const LogSource& backup : backups) {
            // One backup must not be used twice, which repeated text in the log could otherwise
            // allow.
            if (!backup.isBackup || backup.path == pending.path ||
                std::find(sequels.begin(), sequels.end(), backup.path) != sequels.end()) {
                continue;
            }
            const std::uint64_t length = sequelAt(live, liveSize, backup.path, end);
            if (length != 0) {
                sequels.push_back(backup.path);
                end += length;
                more = true;
                break;
            }
        }
    }
    return sequels;
}

// Changes the entries in place and never adds or removes one, so the reference to the live log
// stays valid throughout.
void skipPendingSlices(std::vector<LogSource>& files) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        LogSource& live = files[i];
        if (live.isBackup || live.path == kStandardInput) {
            continue;
        }
        // The backups of the same folder and machine, read before it.
        std::vector<LogSource> before;
        for (std::size_t j = 0; j < i; ++j) {
            // A log of the same name in another folder or of another machine must not lend its
            // backups.
            if (files[j].isBackup && files[j].machine == live.machine &&
                files[j].path.parent_path() == live.path.parent_path()) {
                before.push_back(files[j]);
            }
        }
        PendingBackup pending;
        if (!findPendingBackup(live.path, before, pending)) {
            continue;
        }
        std::uint64_t end = pending.size;
        const std::vector<std::filesystem::path> sequels = findPendingSequels(live.path, before, pending, end);
        // Where the last sequel ends, or the end of the pending backup when there are none.
        live.startAt = end;
        // Read right after it, the two run on as one text: a record the
        // slice cut in two is one record again. Backups that follow it end
        // at a line's end.
        const auto at = std::find_if(files.begin(), files.end(),
                                     [&](const LogSource& source) { return source.path == pending.path; });
        if (at != files.end()) {
            at->pendingSlice = true;
            // True only when nothing is read between the two: a backup at index 3 runs on into a
            // log at 4, but not into one at 5.
            at->runsOn = sequels.empty() && static_cast<std::size_t>(at - files.begin()) + 1 == i;
        }
        for (const auto& sequel : sequels) {
            const auto next = std::find_if(files.begin(), files.end(),
                                           [&](const LogSource& source) { return source.path == sequel; });
            if (next != files.end()) {
                next->pendingSlice = true;
            }
        }
    }
}

}  // namespace trelm
