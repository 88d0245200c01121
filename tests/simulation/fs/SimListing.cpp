/*
 * Answers folder searches on the simulated volume. findFirst turns the pattern into a folder key
 * and a name pattern, has nextFound fill in the first match and only then keeps the search under a
 * new handle; findNext runs nextFound again on that kept state, and findClose drops it. A search
 * holds its place as a count of dot names and the last key listed, not as an iterator, so the
 * folder may change between calls.
 */
#include "fs/SimFileSystem.h"

#include "fs/SimPath.h"
#include "fs/SimResults.h"

#include <algorithm>
#include <cwchar>

// FindFirstFileW and its kin.
namespace sim {

using detail::failHandle;
using detail::failWith;
using detail::fileTime;
using detail::isDriveRoot;
using detail::shownAttributes;
using detail::succeedWith;

namespace {

constexpr wchar_t kThisFolder[] = L".";
constexpr wchar_t kParentFolder[] = L"..";

bool endsWithSeparator(const wchar_t* path) {
    const std::size_t length = std::wcslen(path);
    return length > 0 && (path[length - 1] == L'\\' || path[length - 1] == L'/');
}

// A longer name is cut to MAX_PATH - 1 characters, which leaves the last place of cFileName for
// the terminator: 300 characters become 259.
void copyName(const std::wstring& name, WIN32_FIND_DATAW* found) {
    const std::size_t chars = std::min<std::size_t>(name.size(), MAX_PATH - 1);
    std::copy(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(chars), found->cFileName);
    found->cFileName[chars] = L'\0';
}

void describeFolder(std::uint64_t created, WIN32_FIND_DATAW* found) {
    found->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    found->ftCreationTime = fileTime(created);
    found->ftLastAccessTime = fileTime(created);
    found->ftLastWriteTime = fileTime(created);
}

}  // namespace

void SimFileSystem::describe(const SimFile& file, WIN32_FIND_DATAW* found) const {
    // NTFS lists what the folder's entry says, which is brought up to date
    // when a handle closes: a file still being written shows an old size and time.
    const bool stale = file.writers > 0 && !listingLive_;
    const std::uint64_t size = stale ? file.listedSize : file.bytes.size();
    const std::uint64_t written = stale ? file.listedWrite : file.lastWrite;
    found->dwFileAttributes = shownAttributes(file.attributes);
    found->ftCreationTime = fileTime(file.created);
    // SimFile keeps no access time, so the write time stands in for it.
    found->ftLastAccessTime = fileTime(written);
    found->ftLastWriteTime = fileTime(written);
    // The size is split into two halves: 5 GiB, 0x140000000, gives 1 here and 0x40000000 below.
    found->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    found->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFULL);
}

bool SimFileSystem::nextFound(SimSearch& search, WIN32_FIND_DATAW* found) const {
    const SimFolder* folder = folderAt(search.folderKey);
    if (folder == nullptr) {
        return false;
    }
    *found = WIN32_FIND_DATAW{};
    while (search.dotsListed < 2 && !isDriveRoot(search.folderKey)) {
        const wchar_t* dots = search.dotsListed == 0 ? kThisFolder : kParentFolder;
        // Counted before the match is tried, so a dot name the pattern refuses is not offered
        // again.
        ++search.dotsListed;
        if (search.pattern.matches(dots)) {
            describeFolder(folder->created, found);
            copyName(dots, found);
            return true;
        }
    }
    search.dotsListed = 2;
    // upper_bound finds the first key after the last one listed, even if that entry is gone: after
    // B, with B deleted and C added, C comes next, while a new A is missed.
    auto entry = search.lastKey.empty() ? folder->entries.begin() : folder->entries.upper_bound(search.lastKey);
    for (; entry != folder->entries.end(); ++entry) {
        if (!search.pattern.matches(entry->first)) {
            continue;
        }
        search.lastKey = entry->first;
        if (entry->second.file != nullptr) {
            describe(*entry->second.file, found);
        } else {
            // A folder's entry holds no times; they are in its SimFolder, reached by the key that
            // two upper-case parts make.
            const SimFolder* sub = folderAt(joinPath(search.folderKey, entry->first));
            describeFolder(sub != nullptr ? sub->created : 0, found);
        }
        copyName(entry->second.name, found);
        return true;
    }
    return false;
}

HANDLE SimFileSystem::findFirst(const wchar_t* pattern, WIN32_FIND_DATAW* found) {
    const SimPath parsed = parseSimPath(pattern, true);
    if (!parsed.valid()) {
        return failHandle(parsed.error);
    }
    // parseSimPath drops a trailing separator, so the raw pattern is asked: otherwise "C:\Temp\"
    // would search C: for Temp.
    if (parsed.isRoot() || endsWithSeparator(pattern)) {
        return failHandle(ERROR_FILE_NOT_FOUND);
    }
    // nextFound returns false for a missing folder and for no match alike; this test tells the two
    // errors apart.
    if (folderAt(parsed.folderKey()) == nullptr) {
        return failHandle(ERROR_PATH_NOT_FOUND);
    }
    SimSearch search{parsed.folderKey(), NamePattern(parsed.name()), 0, std::wstring(), process_};
    if (!nextFound(search, found)) {
        return failHandle(ERROR_FILE_NOT_FOUND);
    }
    const HANDLE handle = nextHandle();
    searches_.emplace(reinterpret_cast<std::uintptr_t>(handle), std::move(search));
    return succeedWith(handle, ERROR_SUCCESS);
}

BOOL SimFileSystem::findNext(HANDLE search, WIN32_FIND_DATAW* found) {
    SimSearch* state = searchOf(search);
    if (state == nullptr) {
        return failWith(ERROR_INVALID_HANDLE);
    }
    return nextFound(*state, found) ? TRUE : failWith(ERROR_NO_MORE_FILES);
}

BOOL SimFileSystem::findClose(HANDLE search) {
    if (searchOf(search) == nullptr) {
        return failWith(ERROR_INVALID_HANDLE);
    }
    searches_.erase(reinterpret_cast<std::uintptr_t>(search));
    return TRUE;
}

}  // namespace sim
