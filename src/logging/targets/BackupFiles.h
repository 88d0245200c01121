#pragma once

#include "platform/Clock.h"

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
// between blocks, as a failure.
struct CopyBlock {
    unsigned char* bytes;
    std::size_t size;
};
bool copyRangeInto(HANDLE source, HANDLE destination, std::int64_t from, std::int64_t to, const CopyBlock& block,
                   std::int64_t& copiedTo, std::vector<unsigned char>& lastBytes,
                   const std::atomic<bool>* cancel = nullptr);

// The up to `count` bytes of the open file that end at `end`.
bool readBytesBefore(HANDLE file, std::int64_t end, std::size_t count, std::vector<unsigned char>& bytes);

// The backup of the log at `logPath` that was written last, by the file
// system's time: the one a rotation that could not empty the log, or whose
// copier died before it could, has left.
struct BackupOnDisk {
    std::wstring path;
    std::int64_t size = 0;
};
bool lastWrittenBackup(const std::wstring& logPath, BackupOnDisk& backup);

// Whether the open log, `logSize` bytes long, still begins with everything
// the open backup holds (the first and the last kBackupEndCheckBytes of it):
// then the log was not emptied after that backup, and the next one takes
// only what follows.
bool logBeginsWith(HANDLE log, std::int64_t logSize, HANDLE backup, std::int64_t backupSize);

}  // namespace yarv::targets
