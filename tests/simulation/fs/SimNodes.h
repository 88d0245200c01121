#pragma once

#include "fs/NameMatch.h"
#include "fs/ShareAccess.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sim {

using Bytes = std::vector<unsigned char>;

// A file's identity: what open handles keep, whatever name it has now or
// whether it has one at all.
struct SimFile {
    std::wstring path;  // as spelt at its creation or last move
    Bytes bytes;
    DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
    std::uint64_t created = 0;
    std::uint64_t lastWrite = 0;
    // What its folder's listing says of it while a handle that can write it
    // is open: the state when it was made or a handle of it was last closed.
    std::uint64_t listedSize = 0;
    std::uint64_t listedWrite = 0;
    ShareAccess share;
    int opens = 0;    // open file objects: handles, and those only a view keeps
    int writers = 0;  // of those, the ones with write access
    int views = 0;
    bool named = true;           // still has its name in a folder
    bool deletePending = false;  // deleted while open, name kept (DeleteMode::Classic)
};

// One open of a file (what a handle, and each view made through it, refers to).
struct SimOpen {
    std::shared_ptr<SimFile> file;
    DWORD rights = 0;
    DWORD share = 0;
    std::int64_t pointer = 0;
    int process = 0;
    bool handleOpen = true;
    int views = 0;
};

// A name in a folder: a file, or (with no file) a folder of that name.
struct FolderEntry {
    std::wstring name;
    std::shared_ptr<SimFile> file;
};

struct SimFolder {
    std::wstring path;
    std::uint64_t created = 0;
    std::map<std::wstring, FolderEntry> entries;  // by upper-case name: the listing's order
};

// A FindFirstFileW search: it reads the folder afresh at each step, so that
// names made or gone between two steps are met or missed as they fall.
struct SimSearch {
    std::wstring folderKey;
    NamePattern pattern;
    int dotsListed = 0;  // "." and ".." come first, in a folder that is not a drive's root
    std::wstring lastKey;
    int process = 0;
};

struct SimView {
    std::shared_ptr<SimOpen> open;
    int process = 0;
};

}  // namespace sim
