#pragma once

#include "platform/CriticalSection.h"
#include "platform/FileApi.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace yarv::targets {

// Keeps the backups a rotation of ours has just written open for a while,
// read-only and sharing everything but an exclusive open. A writer of the
// older rule that rotates within the same second copies into the second's
// unnumbered name from its start, and opens it sharing nothing: while we
// hold the file its copy fails, so it keeps its log and tries again later,
// and our backup keeps every record. Our own rotations, which open a backup
// to go on writing it without write sharing, are not kept out. A backup
// deleted meanwhile goes once it is let go. Any thread may call it.
class BackupGuard {
public:
    explicit BackupGuard(platform::FileApi& files) : files_(files) {}

    // Holds `path`, named in the local second `namedIn`, until kBackupGuardMs after `nowTickMs`.
    void hold(const std::wstring& path, std::uint64_t nowTickMs, const SYSTEMTIME& namedIn);
    // Lets go of the backups whose time is over.
    void releaseExpired(std::uint64_t nowTickMs);
    void releaseAll();
    bool holdsAny();
    // When the first hold's time is over; 0 when none is held.
    std::uint64_t nextExpiryTickMs();
    // Whether one of them was named in the local second of `now`.
    bool holdsOneNamedIn(const SYSTEMTIME& now);

private:
    struct Held {
        platform::FileHandle file;
        std::uint64_t untilTickMs;
        SYSTEMTIME namedIn;
    };
    platform::FileApi& files_;
    platform::CriticalSection lock_;
    std::vector<Held> held_;
};

}  // namespace yarv::targets
