#pragma once

#include <windows.h>

namespace sim {

// The specific rights a requested access stands for (GENERIC_READ is
// FILE_READ_DATA, FILE_READ_ATTRIBUTES, ...), as the file system grants them.
DWORD specificRights(DWORD access);

bool canRead(DWORD rights);
// FILE_WRITE_DATA or FILE_APPEND_DATA: what a read-only file refuses.
bool canWrite(DWORD rights);
bool canWriteData(DWORD rights);

// Who has a file open for what, and what each open lets others do: the
// counts the system keeps per file. Only opens that read, write or delete
// take part; one for attributes alone neither blocks nor is blocked.
class ShareAccess {
public:
    // Whether an open of `rights` sharing `share` conflicts with the opens
    // there are: its rights against their sharing, and its sharing against
    // their rights.
    bool conflicts(DWORD rights, DWORD share) const;
    void add(DWORD rights, DWORD share);
    void remove(DWORD rights, DWORD share);

private:
    void count(DWORD rights, DWORD share, int by);

    int opens_ = 0;
    int readers_ = 0;
    int writers_ = 0;
    int deleters_ = 0;
    int sharingRead_ = 0;
    int sharingWrite_ = 0;
    int sharingDelete_ = 0;
};

}  // namespace sim
