/*
 * Reads and changes the simulated volume by path, with no handle and no check of sharing. Each
 * path is parsed first; folders are then found in folders_ by key, and names inside a folder by
 * their upper case. An entry with a null file stands for a subfolder, whose own record is in
 * folders_. Invalid or missing paths give false, an empty list or INVALID_FILE_ATTRIBUTES in some
 * methods and an exception in others.
 */
#include "fs/SimFileSystem.h"

#include "fs/SimPath.h"
#include "fs/SimResults.h"

#include <algorithm>
#include <stdexcept>

// What actors and invariant checks reach without the file API's rules.
namespace sim {

using detail::kSettableAttributes;
using detail::shownAttributes;

bool SimFileSystem::exists(const std::wstring& path) const {
    const SimPath parsed = parseSimPath(path.c_str());
    // The root is an entry of no folder, so it is accepted before the lookup.
    return parsed.valid() && (parsed.isRoot() || entryAt(parsed) != nullptr);
}

// Returns a reference to the file's live bytes, not a copy: a later setContents shows through it
// or invalidates what was taken from it. Copy the bytes to compare before and after.
const Bytes& SimFileSystem::contents(const std::wstring& path) const {
    const SimFile* file = fileNamed(path);
    if (file == nullptr) {
        throw std::out_of_range("sim::SimFileSystem::contents: no such file");
    }
    return file->bytes;
}

void SimFileSystem::setContents(const std::wstring& path, const Bytes& bytes) {
    const SimPath parsed = parseSimPath(path.c_str());
    if (!parsed.valid() || parsed.isRoot()) {
        throw std::invalid_argument("sim::SimFileSystem::setContents: not a file's name");
    }
    // The last part is the file's own name, so only the parts before it are folders.
    SimFolder& folder = makeFolders(parsed, parsed.parts.size() - 1);
    // The lookup inserts a blank entry when the name is new, and the empty name is what tells it
    // from an existing one. "a.txt" and "A.TXT" share one entry, which keeps the spelling it was
    // first made with.
    FolderEntry& entry = folder.entries[upperName(parsed.name())];
    if (entry.name.empty()) {
        entry.name = parsed.name();
        entry.file = std::make_shared<SimFile>();
        entry.file->path = joinPath(folder.path, parsed.name());
        entry.file->created = now_;
    } else if (entry.file == nullptr) {
        throw std::logic_error("sim::SimFileSystem::setContents: a folder has that name");
    }
    SimFile& file = *entry.file;
    // Must come before the copy, since std::copy overwrites existing elements and does not grow
    // the vector.
    resize(file, bytes.size());
    std::copy(bytes.begin(), bytes.end(), file.bytes.begin());
    file.lastWrite = now_;
    // Added to the attributes that are there, so a read-only file is overwritten and stays
    // read-only.
    file.attributes |= FILE_ATTRIBUTE_ARCHIVE;
    refreshListing(file);
}

DWORD SimFileSystem::attributes(const std::wstring& path) const {
    const SimPath parsed = parseSimPath(path.c_str());
    if (!parsed.valid()) {
        return INVALID_FILE_ATTRIBUTES;
    }
    if (parsed.isRoot()) {
        return FILE_ATTRIBUTE_DIRECTORY;
    }
    const FolderEntry* entry = entryAt(parsed);
    if (entry == nullptr) {
        return INVALID_FILE_ATTRIBUTES;
    }
    return entry->file != nullptr ? shownAttributes(entry->file->attributes) : FILE_ATTRIBUTE_DIRECTORY;
}

bool SimFileSystem::setAttributes(const std::wstring& path, DWORD attributes) {
    SimFile* file = fileNamed(path);
    if (file == nullptr) {
        return false;
    }
    // Replaces the old attributes instead of adding to them: passing 0 also clears the archive bit
    // that setContents sets. Bits outside the mask are dropped silently, and the result is still
    // true.
    file->attributes = attributes & kSettableAttributes;
    return true;
}

bool SimFileSystem::touch(const std::wstring& path, std::uint64_t lastWrite) {
    SimFile* file = fileNamed(path);
    if (file == nullptr) {
        return false;
    }
    file->lastWrite = lastWrite;
    refreshListing(*file);
    return true;
}

std::vector<ListedFile> SimFileSystem::list(const std::wstring& folderPath) const {
    std::vector<ListedFile> listed;
    const SimPath parsed = parseSimPath(folderPath.c_str());
    const SimFolder* folder = parsed.valid() ? folderAt(parsed.key()) : nullptr;
    // A missing folder gives the same empty list as an empty one; exists tells them apart.
    if (folder == nullptr) {
        return listed;
    }
    for (const auto& entry : folder->entries) {
        ListedFile item;
        item.name = entry.second.name;
        item.path = joinPath(folder->path, entry.second.name);
        if (entry.second.file != nullptr) {
            const SimFile& file = *entry.second.file;
            item.size = file.bytes.size();
            item.attributes = shownAttributes(file.attributes);
            item.created = file.created;
            item.lastWrite = file.lastWrite;
            item.deletePending = file.deletePending;
            item.mapped = file.views > 0;
        } else {
            // The entry holds no times for a subfolder, so they come from its record in folders_,
            // found by the parent's key and the upper-case name. Its creation time serves as last
            // write too.
            const SimFolder* sub = folderAt(joinPath(parsed.key(), entry.first));
            item.folder = true;
            item.attributes = FILE_ATTRIBUTE_DIRECTORY;
            item.created = sub != nullptr ? sub->created : 0;
            item.lastWrite = item.created;
        }
        listed.push_back(std::move(item));
    }
    return listed;
}

void SimFileSystem::makeFolder(const std::wstring& path) {
    const SimPath parsed = parseSimPath(path.c_str());
    if (!parsed.valid()) {
        throw std::invalid_argument("sim::SimFileSystem::makeFolder: not a folder's name");
    }
    makeFolders(parsed, parsed.parts.size());
}

bool SimFileSystem::removeOutright(const std::wstring& path) {
    const SimPath parsed = parseSimPath(path.c_str());
    // The root is refused here, as it has no parent entry to erase.
    FolderEntry* entry = parsed.valid() && !parsed.isRoot() ? entryAt(parsed) : nullptr;
    if (entry == nullptr) {
        return false;
    }
    if (entry->file != nullptr) {
        // Open handles, views and the read-only attribute are not looked at before this.
        unlink(*entry->file);
        return true;
    }
    const std::wstring key = parsed.key();
    const SimFolder& folder = folders_.at(key);
    // The paths are gathered first because removing a child erases it from folder.entries, which
    // would invalidate the iterator of a loop over that map.
    std::vector<std::wstring> inside;
    for (const auto& child : folder.entries) {
        inside.push_back(joinPath(folder.path, child.second.name));
    }
    for (const std::wstring& child : inside) {
        removeOutright(child);
    }
    // Comes after the children, whose removal still looks this folder up as their parent: for C:\a
    // holding C:\a\b, b goes first. `folder` dangles from here on.
    folders_.erase(key);
    folderAt(parsed.folderKey())->entries.erase(upperName(parsed.name()));
    return true;
}

}  // namespace sim
