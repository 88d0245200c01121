#pragma once

#include "platform/FileApi.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace yarv::targets {

// How much of the open log, `logSize` bytes long, is already in backups:
// the log could not be emptied after them (a reader mapped it, the copier
// died before it could, or only a slice of it has been copied yet), so the
// next backup takes only what follows. Told by content, never by a file's
// name, time or listed size: a backup whose first bytes the log holds at
// the start (the first one), or at the end of the one before it (each next
// one, which begins with a mark of its own), is the log's from there; it
// ends where the log holds its last bytes, looked for a little beyond its
// length, so that a line a user deleted from it or typed over still tells
// its end; a backup whose end the log does not hold (a line typed at its end)
// ends where the two stop agreeing, at a line's end. One that ends inside a
// line (a copy of the older rule that a full disk cut short) is followed by
// ours from that line's start, the whole line in it: the next is looked for
// there.
//
// Backups are only read here, sharing reading and deletion: one that a
// process holds open for writing (a copy of the older rule, an editor) is
// not the log's, and one that is read-only or that a reader holds is read
// as any other. A file touched, edited or written under a backup's name, or
// a clock set back, only changes the order in which they are looked at; the
// newest kLogInBackupsCandidates by name and file time are looked at, and
// of the chains they make the one that reaches farthest is the log's.
struct LogInBackups {
    // The offset in the log up to which backups hold it (0: none), at the
    // start of the line the last of them ends in.
    std::int64_t end = 0;
    // The log's first kBackupEndCheckBytes as the first of them holds them.
    std::vector<unsigned char> start;
    // The backups, in the log's order.
    std::vector<std::wstring> paths;
    // Every file beside it that was looked at.
    std::vector<std::wstring> lookedAt;
    // A backup beside it could not be read, held open by a program that
    // shares no reading (or writing it): the log may be in it.
    bool unreadable = false;
};

void findLogInBackups(platform::FileApi& files, const std::wstring& logPath, HANDLE log, std::int64_t logSize,
                      LogInBackups& found);

// Whether a backup beside the log begins with the log's first bytes (up to
// kBackupEndCheckBytes of them): a log that the next backup goes on from,
// whatever its first bytes are. Under the mutex, so only the first bytes of
// the newest kLogStartCandidates are read.
bool logStartInABackup(platform::FileApi& files, const std::wstring& logPath, HANDLE log);

// Whether a backup beside the log that is none of `known` begins with
// `logAt`, the log's bytes where a copy begins (after a mark of its own when
// the copy does not begin at the log's start): a rotation elsewhere that did
// not wait for ours named a backup of the same part of a log that could not
// be emptied. Under the mutex, so only the newest kLogStartCandidates.
bool backupNamedSince(platform::FileApi& files, const std::wstring& logPath, const std::vector<std::wstring>& known,
                      const std::vector<unsigned char>& logAt, bool atLogStart);

}  // namespace yarv::targets
