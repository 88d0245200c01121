#pragma once

#include "platform/Clock.h"
#include "platform/FileApi.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// The backups of the log: their dated names and the copy that makes them.
namespace yarv::targets {

// The log path without its extension, then the backup name's suffix for
// the local date and time and `number` (see trelm::backupNameSuffix), then
// the extension. False, with `path` emptied, when the name would not fit a
// path buffer.
bool makeBackupName(std::wstring& path, const platform::Clock& clock, unsigned number = 1);
// The same for a local time read once, for a search through one second's numbers.
bool makeBackupName(std::wstring& path, const SYSTEMTIME& local, unsigned number);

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
CopyEnd copyRangeInto(platform::FileApi& files, HANDLE source, HANDLE destination, std::int64_t from, std::int64_t to, const CopyBlock& block,
                      std::int64_t& copiedTo, std::vector<unsigned char>& lastBytes,
                      const std::atomic<bool>* cancel = nullptr);

// Whether the volume that holds `path` has room for `bytes` more. True when
// it cannot be told: the copy itself then finds out.
bool volumeHasRoom(platform::FileApi& files, const std::wstring& path, std::int64_t bytes);

// Whether the UTF-16LE bytes just before `end` are the log's line end.
bool lineEndsAt(const std::vector<unsigned char>& bytes, std::size_t end);
// The offset after the last line end in the open file's [from, to); -1 when none.
std::int64_t lastLineEndIn(platform::FileApi& files, HANDLE file, std::int64_t from, std::int64_t to);
// The start of the line that `offset` of the open file lies in (itself at a
// line's start), looked for kSliceLineEndSearchBytes back.
std::int64_t lineStartAtOrBefore(platform::FileApi& files, HANDLE file, std::int64_t offset);

// Exactly `count` bytes of the open file from `from` on.
bool readBytesAt(platform::FileApi& files, HANDLE file, std::int64_t from, std::size_t count, std::vector<unsigned char>& bytes);
// The up to `count` bytes of the open file that end at `end`.
bool readBytesBefore(platform::FileApi& files, HANDLE file, std::int64_t end, std::size_t count, std::vector<unsigned char>& bytes);

}  // namespace yarv::targets
