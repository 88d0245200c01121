#pragma once

#include "logformat/LogTime.h"
#include "sources/SourceStream.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace trelm {

struct LogSource {
    std::filesystem::path path;
    bool isBackup = false;
    LogTime backupTime = 0;
    unsigned backupNumber = 1;  // within its second
    bool mayBeMissing = false;  // the live log of a folder, not yet created
    // For a folder of per-machine folders: the folder the file is in, below
    // the one named ("site-a/PC-17"), which file names are shown behind.
    std::string group;
    // The machine the file is of: the group, or the name of the folder named
    // (or the file's folder). Its processes are its own.
    std::string machine;
    LogTime firstRecord = 0;  // of a backup: where it stands among the others
    bool hasFirstRecord = false;
    // The live log of a pending backup (PendingBackup.h): read from here on.
    std::uint64_t startAt = 0;
    // A pending backup: the live log still holds all it holds.
    bool pendingSlice = false;
    // A pending backup read right before its live log: its last line runs on there.
    bool runsOn = false;
    // Where its bytes come from when not from `path` (a single file's .gz, streamed).
    std::shared_ptr<SourceStream> stream;
};

// The files to read, in the order of their records: the dated backups by the
// date in their names, then the other files (the live log) in the order
// given. `live` is the file that --follow watches; `folder` is where its
// backups appear.
struct SourceList {
    std::vector<LogSource> files;
    std::filesystem::path live;
    std::filesystem::path folder;
    std::string liveStem;
    // The backups of the live file that were there when the inputs were
    // resolved: any other that appears later comes from a rotation.
    std::vector<std::filesystem::path> backupsAtStart;

    // The machines read, in the order they first come.
    std::vector<std::string> machines() const;
};

struct SourceError {
    int exitCode = 0;
    std::string message;
};

// Inputs are UTF-8 paths of folders or files ("-" standard input); none means `defaultFolder`.
// A folder stands for its backups of "Trelm.log" and "Trelm.log" itself (which
// may be missing); a folder that holds neither stands for the folders below
// it (to kNestedFolderDepth) that do, each a group of its own, in the order
// of their names, after the other inputs. False with `error` set when an
// input does not exist.
bool resolveSources(const std::vector<std::string>& inputs, const std::string& defaultFolder, SourceList& sources,
                    SourceError& error);

// A file named on its own: a backup when its name is one, of the machine of its folder.
LogSource sourceOfFile(const std::filesystem::path& path);

// The folders below `folder` that hold a log or a backup of it, by name.
std::vector<std::filesystem::path> foldersWithLogs(const std::filesystem::path& folder);
bool holdsLog(const std::filesystem::path& folder);

// The backups of the log with `stem` in `folder`, oldest first: by their
// first records' times (so that a clock or zone set back does not put a newer
// one first), then by the date in their names.
std::vector<LogSource> backupsInFolder(const std::filesystem::path& folder, const std::string& stem);

}  // namespace trelm
