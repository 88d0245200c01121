#pragma once

#include "platform/Clock.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The backups of the log: their dated names, the copy that makes them, and
// what the folder tells of the last one.
namespace yarv::targets {

// The log path without its extension, a space, the local date and time as
// "M-d-yyyy hh-mm-ss", then the extension. False, with `path` emptied, when
// the name would not fit a path buffer.
bool makeBackupName(std::wstring& path, const platform::Clock& clock);
// The same name with " (number)" before the extension, for the second and
// later backups made within one second. False when it would not fit.
bool numberBackupName(std::wstring& path, unsigned number);

// Appends the bytes of the open file `source` from `from` up to `to` to the
// open file `destination` at its current position, through `block`.
// `copiedTo` tells where the copy ended in `source`; `lastBytes` keeps up to
// kBackupEndCheckBytes of what was copied last. A set `cancel` stops it
// between blocks.
struct CopyBlock {
    unsigned char* bytes;
    std::size_t size;
};
enum class CopyEnd {
    Done,
    Failed,     // a read or a write failed
    DiskFull,   // the destination's volume has no room for the rest
    Cancelled,
};
CopyEnd copyRangeInto(HANDLE source, HANDLE destination, std::int64_t from, std::int64_t to, const CopyBlock& block,
                      std::int64_t& copiedTo, std::vector<unsigned char>& lastBytes,
                      const std::atomic<bool>* cancel = nullptr);

// Whether the volume that holds `path` has room for `bytes` more. True when
// it cannot be told: the copy itself then finds out.
bool volumeHasRoom(const std::wstring& path, std::int64_t bytes);

// The up to `count` bytes of the open file that end at `end`.
bool readBytesBefore(HANDLE file, std::int64_t end, std::size_t count, std::vector<unsigned char>& bytes);

// The backup that the open log, `logSize` bytes long, still begins with:
// the log was not emptied after it (a reader mapped the log, or its copier
// died before it could), so the next backup goes on writing it and takes only
// what follows. Told by content, never by a file's time alone: the backups no
// larger than the log are looked at (the newest by name first, then by file
// time, at most kContinuedBackupCandidates of them), and the first whose
// first and last kBackupEndCheckBytes the log holds where it holds them is
// the one, opened into `backup` without write sharing. A file touched,
// edited or written under a backup's name, or a clock set back, only changes
// the order in which they are looked at. False when none is.
struct BackupOnDisk {
    std::wstring path;
    std::int64_t size = 0;
    platform::UniqueHandle handle;
};
bool findContinuedBackup(const std::wstring& logPath, HANDLE log, std::int64_t logSize, BackupOnDisk& backup);

}  // namespace yarv::targets
