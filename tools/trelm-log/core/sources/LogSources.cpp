/*
 * Turns the inputs into one ordered reading list. resolveSources sorts what each input stands for
 * into dated backups, other files and the files of nested per-machine folders, then joins them in
 * that order. Whether a file is a backup is decided by its name alone, in asBackup, while its
 * place among the others comes from its first record where one is found. The order matters to the
 * last step: skipPendingSlices looks for the backups of a live log only among the entries before
 * it.
 */
#include "sources/LogSources.h"

#include "logformat/BackupName.h"
#include "ReaderConstants.h"
#include "sources/LogFile.h"
#include "sources/NewestRecord.h"
#include "sources/PendingBackup.h"

#include <algorithm>

namespace trelm {
namespace {

namespace fs = std::filesystem;

// The file as a backup of a log named `stem`, or of any log when `stem` is null.
bool asBackup(const fs::path& path, LogSource& source, const std::string* stem = nullptr) {
    // `source` is written only on success and its machine is left alone, so callers can set that
    // before or after and fall back to a plain file on false.
    BackupName backup;
    if (!parseBackupName(displayName(path.filename()), backup) || (stem != nullptr && !sameStem(backup.stem, *stem))) {
        return false;
    }
    source.path = path;
    source.isBackup = true;
    source.backupTime = backup.time;
    source.backupNumber = backup.number;
    return true;
}

bool byName(const LogSource& a, const LogSource& b) {
    return a.backupTime != b.backupTime ? a.backupTime < b.backupTime : a.backupNumber < b.backupNumber;
}

// By the first records where both have one: the names are the local time of
// the rotation, which a clock or zone set back puts before older ones.
void sortByBackupTime(std::vector<LogSource>& files) {
    for (auto& file : files) {
        // A time found earlier, as by backupsInFolder, is kept, so sorting the merged list again
        // does not reopen those files.
        if (file.isBackup && !file.hasFirstRecord) {
            file.hasFirstRecord = findFirstRecordTime(file.path, file.firstRecord);
        }
    }
    // A backup without a record stands where its name puts it.
    const auto when = [](const LogSource& file) { return file.hasFirstRecord ? file.firstRecord : file.backupTime; };
    std::stable_sort(files.begin(), files.end(), [&](const LogSource& a, const LogSource& b) {
        // Example: a backup named 02:50 with its first record at 01:00 goes before one named 02:10
        // with its first record at 02:50, though the names say the opposite.
        return when(a) != when(b) ? when(a) < when(b) : byName(a, b);
    });
}

// The name a folder is known by as a machine: its own name, not its path.
std::string machineName(const fs::path& folder) {
    std::error_code error;
    // Made absolute so that "." gets a real name: in /logs/PC-17 it becomes "/logs/PC-17/", whose
    // filename is empty because of the last slash, and the parent's filename then gives "PC-17".
    const fs::path absolute = fs::absolute(folder, error).lexically_normal();
    fs::path name = (error ? folder : absolute).filename();
    if (name.empty()) {
        name = (error ? folder : absolute).parent_path().filename();
    }
    return displayName(name);
}

}  // namespace

LogSource sourceOfFile(const fs::path& path) {
    LogSource source;
    // A bare file name has no parent path, so "." stands in and the machine is named after the
    // current folder.
    source.machine = machineName(path.parent_path().empty() ? fs::path(".") : path.parent_path());
    if (!asBackup(path, source)) {
        source.path = path;
    }
    return source;
}

std::vector<LogSource> backupsInFolder(const fs::path& folder, const std::string& stem) {
    std::vector<LogSource> backups;
    std::error_code error;
    // A folder that cannot be listed gives an empty result, not a failure. Errors on a single
    // entry go to typeError, so that they skip that entry without ending the loop.
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        std::error_code typeError;
        if (!entry->is_regular_file(typeError)) {
            continue;
        }
        LogSource source;
        if (asBackup(entry->path(), source, &stem)) {
            backups.push_back(source);
        }
    }
    // Equal times and numbers (never made by the writer) keep a fixed order by name.
    std::sort(backups.begin(), backups.end(),
              [](const LogSource& a, const LogSource& b) { return a.path.filename() < b.path.filename(); });
    sortByBackupTime(backups);
    return backups;
}

bool holdsLog(const fs::path& folder) {
    std::error_code error;
    // Backups alone are enough, as the live log may not exist yet. Testing for the log first
    // avoids listing the folder and probing its backups.
    return fs::exists(folder / kLogFileName, error) || !backupsInFolder(folder, kLogStem).empty();
}

std::vector<fs::path> foldersWithLogs(const fs::path& folder) {
    std::vector<fs::path> found;
    // Folders still to be listed, with their depth below `folder`. The start folder itself is not
    // tested, only what is below it.
    std::vector<std::pair<fs::path, unsigned>> pending{{folder, 0}};
    while (!pending.empty()) {
        const auto [at, depth] = pending.back();
        pending.pop_back();
        std::vector<fs::path> below;
        std::error_code error;
        for (fs::directory_iterator entry(at, error), end; !error && entry != end; entry.increment(error)) {
            std::error_code typeError;
            // Links to folders are not followed, so a link back to a parent cannot make the walk
            // go round.
            if (entry->is_directory(typeError) && !entry->is_symlink(typeError)) {
                below.push_back(entry->path());
            }
        }
        std::sort(below.begin(), below.end());
        // Depth first, in the order of the names.
        for (auto sub = below.rbegin(); sub != below.rend(); ++sub) {
            // A folder that holds a log is not searched further down. With a kNestedFolderDepth of
            // 2, folders one and two levels down would be tested, but those two down would not be
            // listed.
            if (holdsLog(*sub)) {
                found.push_back(*sub);
            } else if (depth + 1 < kNestedFolderDepth) {
                pending.emplace_back(*sub, depth + 1);
            }
        }
    }
    // Siblings are found in reverse order and deeper folders later, so the result is put in path
    // order here.
    std::sort(found.begin(), found.end());
    return found;
}

// `sources.files` is filled only once every input has been found to exist. On false, `live`,
// `folder` and `liveStem` may already hold values from an earlier input.
bool resolveSources(const std::vector<std::string>& inputs, const std::string& defaultFolder, SourceList& sources,
                    SourceError& error) {
    std::vector<std::string> named = inputs;
    if (named.empty()) {
        named.push_back(defaultFolder);
    }
    std::vector<LogSource> backups;
    std::vector<LogSource> others;
    std::vector<LogSource> nestedFiles;
    for (const auto& input : named) {
        if (input == kStandardInput) {
            LogSource standardInput;
            standardInput.path = fs::u8path(input);
            standardInput.machine = input;
            others.push_back(standardInput);
            continue;
        }
        const fs::path path = fs::u8path(input);
        std::error_code statusError;
        const fs::file_status status = fs::status(path, statusError);
        if (!fs::exists(status)) {
            error.exitCode = kExitNotFound;
            error.message = input + ": no such folder or file";
            return false;
        }
        // When nothing is found below either, control falls through to the plain folder case,
        // which lists a live log that may be missing.
        if (fs::is_directory(status) && !holdsLog(path)) {
            const auto nested = foldersWithLogs(path);
            if (!nested.empty()) {
                for (const auto& folder : nested) {
                    // For the input /logs and the folder /logs/site-a/PC-17 this is
                    // "site-a/PC-17", with forward slashes on every system.
                    const std::string group = folder.lexically_relative(path).generic_u8string();
                    for (auto backup : backupsInFolder(folder, kLogStem)) {
                        backup.group = group;
                        backup.machine = group;
                        nestedFiles.push_back(backup);
                    }
                    LogSource live;
                    live.path = folder / kLogFileName;
                    live.mayBeMissing = true;
                    live.group = group;
                    live.machine = group;
                    // Added behind its own backups, where skipPendingSlices expects it. Nested
                    // logs do not set `sources.live`.
                    nestedFiles.push_back(live);
                }
                continue;
            }
        }
        if (fs::is_directory(status)) {
            const std::string machine = machineName(path);
            for (auto backup : backupsInFolder(path, kLogStem)) {
                backup.machine = machine;
                backups.push_back(backup);
            }
            LogSource live;
            live.path = path / kLogFileName;
            live.mayBeMissing = true;
            live.machine = machine;
            others.push_back(live);
            // One log at most is followed: a later folder or plain file among the inputs replaces
            // these three values.
            sources.folder = path;
            sources.live = live.path;
            sources.liveStem = kLogStem;
            continue;
        }
        LogSource source;
        source.machine = machineName(path.parent_path().empty() ? fs::path(".") : path.parent_path());
        // A backup named on its own is only read; it does not become the file to follow.
        if (asBackup(path, source)) {
            backups.push_back(source);
        } else {
            source.path = path;
            others.push_back(source);
            sources.live = path;
            sources.folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
            sources.liveStem = displayName(path.stem());
        }
    }
    if (!sources.live.empty()) {
        // Taken from the folder, not from `files`: for a log named on its own, its older backups
        // are not read, but they must still not pass for new rotations.
        for (const auto& backup : backupsInFolder(sources.folder, sources.liveStem)) {
            sources.backupsAtStart.push_back(backup.path);
        }
    }
    sortByBackupTime(backups);
    sources.files = backups;
    for (const auto& other : others) {
        // "logs" and "logs/Trelm.log" lead to the same path, so the live log is read once.
        const bool seen = std::any_of(sources.files.begin(), sources.files.end(),
                                      [&](const LogSource& s) { return s.path == other.path; });
        if (!seen) {
            sources.files.push_back(other);
        }
    }
    sources.files.insert(sources.files.end(), nestedFiles.begin(), nestedFiles.end());
    // Must come last: it works on the final positions, both to find the backups before a log and
    // to see whether one is right before it.
    skipPendingSlices(sources.files);
    return true;
}

std::vector<std::string> SourceList::machines() const {
    std::vector<std::string> found;
    for (const auto& file : files) {
        if (std::find(found.begin(), found.end(), file.machine) == found.end()) {
            found.push_back(file.machine);
        }
    }
    return found;
}

}  // namespace trelm
