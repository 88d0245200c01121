#pragma once

#include "platform/Clock.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The backups of the log: their dated names and the copy that makes them.
namespace yarv::targets {

// The log path without its extension, a space, the local date and time as
// "M-d-yyyy hh-mm-ss", then the extension. False, with `path` emptied, when
// the name would not fit a path buffer.
bool makeBackupName(std::wstring& path, const platform::Clock& clock);
// The local date and time of a backup name, as "M-d-yyyy hh-mm-ss".
bool localDateTimeText(std::wstring& text, const platform::Clock& clock);

// Appends the bytes of the open file `source` from `from` up to `to` (its
// end when negative) to the open file `destination`, in large blocks; with
// `markFirst`, the mark goes before them. `copiedTo` tells where the copy
// ended in `source`, and `lastBytes` keeps up to kBackupEndCheckBytes of
// what was copied last (when not null).
bool copyRangeInto(HANDLE source, HANDLE destination, std::int64_t from, std::int64_t to, bool markFirst,
                   std::int64_t& copiedTo, std::vector<unsigned char>* lastBytes);

// Copies the bytes of `source` from `from` up to `to` (its end when
// negative) into the new file `destination`. A copy that starts inside the
// log starts with the mark. Never writes into an existing file, and leaves
// no partial copy behind.
bool copyFileRange(const std::wstring& source, const std::wstring& destination, std::int64_t from, std::int64_t to,
                   const platform::Clock& clock);

// The up to `count` bytes of the file at `path` (or open as `file`) that end at `end`.
bool readBytesBefore(const std::wstring& path, std::int64_t end, std::size_t count, std::vector<unsigned char>& bytes,
                     const platform::Clock& clock);
bool readBytesBefore(HANDLE file, std::int64_t end, std::size_t count, std::vector<unsigned char>& bytes);

}  // namespace yarv::targets
