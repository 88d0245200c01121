#pragma once

#include "platform/FileApi.h"

#include <windows.h>

#include <cstdint>
#include <string>

namespace yarv::targets {

// The backup that the open log, `logSize` bytes long, still begins with:
// the log was not emptied after it (a reader mapped the log, or its copier
// died before it could), so the next backup goes on writing it and takes only
// what follows. Told by content, never by a file's time alone: the backups no
// larger than the log are looked at (the newest by name first, then by file
// time, at most kContinuedBackupCandidates of them), and the first whose
// first and last kBackupEndCheckBytes the log holds where it holds them is
// the one, opened into `backup` without write sharing. A file touched,
// edited or written under a backup's name, or a clock set back, only changes
// the order in which they are looked at. HeldElsewhere when the one is being
// written by another rotation (it could not be opened for writing).
struct BackupOnDisk {
    std::wstring path;
    std::int64_t size = 0;
    platform::FileHandle handle;
};
enum class ContinuedBackup { None, Found, HeldElsewhere };
ContinuedBackup findContinuedBackup(platform::FileApi& files, const std::wstring& logPath, HANDLE log, std::int64_t logSize,
                                    BackupOnDisk& backup);

}  // namespace yarv::targets
