/*
 * Turns requested access into specific rights and keeps the counts that decide whether a new open
 * may join the present ones. An open is checked with conflicts, counted with add and taken out
 * with remove. remove needs the same rights and sharing as the add it undoes, or the counts drift.
 */
#include "fs/ShareAccess.h"

namespace sim {

namespace {

// Executing counts as reading, and appending counts as writing.
constexpr DWORD kReadRights = FILE_READ_DATA | FILE_EXECUTE;
constexpr DWORD kWriteRights = FILE_WRITE_DATA | FILE_APPEND_DATA;

bool takesPart(DWORD rights) { return (rights & (kReadRights | kWriteRights | DELETE)) != 0; }

}  // namespace

DWORD specificRights(DWORD access) {
    // The generic bits are taken out and replaced by what they stand for; other bits, such as
    // DELETE, pass through unchanged.
    DWORD rights = access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
    if ((access & GENERIC_READ) != 0) {
        rights |= FILE_GENERIC_READ;
    }
    if ((access & GENERIC_WRITE) != 0) {
        rights |= FILE_GENERIC_WRITE;
    }
    if ((access & GENERIC_EXECUTE) != 0) {
        rights |= FILE_GENERIC_EXECUTE;
    }
    if ((access & GENERIC_ALL) != 0) {
        rights |= FILE_ALL_ACCESS;
    }
    return rights;
}

bool canRead(DWORD rights) { return (rights & FILE_READ_DATA) != 0; }
bool canWrite(DWORD rights) { return (rights & kWriteRights) != 0; }
bool canWriteData(DWORD rights) { return (rights & FILE_WRITE_DATA) != 0; }

// Expects specific rights: a bare GENERIC_READ holds none of the bits tested here and would pass
// as an open that takes no part.
bool ShareAccess::conflicts(DWORD rights, DWORD share) const {
    if (!takesPart(rights)) {
        return false;
    }
    const bool reads = (rights & kReadRights) != 0;
    const bool writes = (rights & kWriteRights) != 0;
    const bool deletes = (rights & DELETE) != 0;
    // A sharing count below opens_ means that at least one open withholds that sharing. After one
    // reader that shares reading only, opens_ and sharingRead_ are 1 and sharingWrite_ is 0: a
    // writer conflicts (0 < 1), a second reader sharing reading does not (1 < 1 is false), and a
    // reader sharing nothing conflicts because readers_ is 1. With no opens nothing conflicts.
    return (reads && sharingRead_ < opens_) || (writes && sharingWrite_ < opens_) ||
           (deletes && sharingDelete_ < opens_) || (readers_ > 0 && (share & FILE_SHARE_READ) == 0) ||
           (writers_ > 0 && (share & FILE_SHARE_WRITE) == 0) || (deleters_ > 0 && (share & FILE_SHARE_DELETE) == 0);
}

void ShareAccess::add(DWORD rights, DWORD share) { count(rights, share, 1); }
void ShareAccess::remove(DWORD rights, DWORD share) { count(rights, share, -1); }

void ShareAccess::count(DWORD rights, DWORD share, int by) {
    // If an open for attributes alone were counted, it would raise opens_ above the sharing counts
    // and block others.
    if (!takesPart(rights)) {
        return;
    }
    opens_ += by;
    readers_ += (rights & kReadRights) != 0 ? by : 0;
    writers_ += (rights & kWriteRights) != 0 ? by : 0;
    deleters_ += (rights & DELETE) != 0 ? by : 0;
    sharingRead_ += (share & FILE_SHARE_READ) != 0 ? by : 0;
    sharingWrite_ += (share & FILE_SHARE_WRITE) != 0 ? by : 0;
    sharingDelete_ += (share & FILE_SHARE_DELETE) != 0 ? by : 0;
}

}  // namespace sim
