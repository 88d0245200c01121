/*
 * Keeps folders, files, opens and views in maps in memory and plays Win32 file calls against them.
 * A path is parsed into an upper-case folder key and a name, the folder's entry leads to a shared
 * SimFile, and handOut ties that file to a new SimOpen under a handle; later calls go from handle
 * to SimOpen to bytes through openOf. Closing and unmapping both end in release, which undoes
 * handOut's counts once neither a handle nor a view is left. Bytes and volume_ have to change
 * together, or the room reported drifts from what the files hold. The current process and time are
 * shared state, set before the calls that use them.
 */
#include "fs/SimFileSystem.h"

#include "fs/SimPath.h"
#include "fs/SimResults.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace sim {

using detail::failHandle;
using detail::failWith;
using detail::isDriveRoot;
using detail::kSettableAttributes;
using detail::succeedWith;

namespace {

// Handle values look like the system's (multiples of 4) and are never used
// twice, so that a handle used after its close is always told apart.
constexpr std::uintptr_t kFirstHandle = 0x1000;
constexpr std::uintptr_t kHandleStep = 4;

// Splits CreateFileW's last parameter: attributes below, flags above. FILE_FLAG_SEQUENTIAL_SCAN
// with FILE_ATTRIBUTE_NORMAL is 0x08000080, which gives the flag 0x08000000 and the attribute
// 0x80.
constexpr DWORD kAttributeBits = 0x0000FFFF;
// Flags that only hint at caching change nothing the model can show.
constexpr DWORD kHintFlags = FILE_FLAG_WRITE_THROUGH | FILE_FLAG_RANDOM_ACCESS | FILE_FLAG_SEQUENTIAL_SCAN;
// What a 32-bit process can hold of one file; a schedule that goes past it
// is a fault of the simulation.
constexpr std::uint64_t kLargestFile = 1ULL << 30;

// Serves both a file just made and one replaced by CREATE_ALWAYS, so nothing of the replaced
// file's old attributes carries over. The archive bit is set whether asked for or not.
DWORD newFileAttributes(DWORD requested) {
    return (requested & kSettableAttributes) | FILE_ATTRIBUTE_ARCHIVE;
}

}  // namespace

SimFileSystem::SimFileSystem(DeleteMode mode) : mode_(mode), nextHandle_(kFirstHandle) {}

SimFileSystem::~SimFileSystem() = default;

// ---- names and folders ----------------------------------------------------

SimFolder* SimFileSystem::folderAt(const std::wstring& key) {
    const auto found = folders_.find(key);
    if (found != folders_.end()) {
        return &found->second;
    }
    if (isDriveRoot(key)) {  // every drive exists
        SimFolder& root = folders_[key];
        root.path = key;
        root.created = now_;
        return &root;
    }
    return nullptr;
}

// Cannot make a drive's root as the other overload does, so a drive not yet used gives null here.
// For lookups that comes to the same thing, since such a drive has no entries.
const SimFolder* SimFileSystem::folderAt(const std::wstring& key) const {
    const auto found = folders_.find(key);
    return found != folders_.end() ? &found->second : nullptr;
}

// Entries are keyed by upper-case name, so a lookup ignores case while the entry keeps its own
// spelling. A drive's root has no entry in a parent folder; the callers here rule it out with
// isRoot first.
FolderEntry* SimFileSystem::entryAt(const SimPath& path) {
    SimFolder* folder = folderAt(path.folderKey());
    if (folder == nullptr) {
        return nullptr;
    }
    const auto found = folder->entries.find(upperName(path.name()));
    return found != folder->entries.end() ? &found->second : nullptr;
}

const FolderEntry* SimFileSystem::entryAt(const SimPath& path) const {
    const SimFolder* folder = folderAt(path.folderKey());
    if (folder == nullptr) {
        return nullptr;
    }
    const auto found = folder->entries.find(upperName(path.name()));
    return found != folder->entries.end() ? &found->second : nullptr;
}

// Tells a missing folder from a missing name, which entryAt alone reports alike as null. Callers
// test the result directly as a condition, which works because ERROR_SUCCESS is 0.
DWORD SimFileSystem::lookUp(const SimPath& path, FolderEntry*& entry) {
    entry = nullptr;
    if (folderAt(path.folderKey()) == nullptr) {
        return ERROR_PATH_NOT_FOUND;
    }
    entry = entryAt(path);
    return entry != nullptr ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

SimFile* SimFileSystem::fileNamed(const std::wstring& path) const {
    const SimPath parsed = parseSimPath(path.c_str());
    const FolderEntry* entry = parsed.valid() && !parsed.isRoot() ? entryAt(parsed) : nullptr;
    return entry != nullptr ? entry->file.get() : nullptr;
}

// Makes the first `parts` components of the path, the drive counted as one, and returns the last
// folder. With components C:, Logs and App, 2 stops at Logs and 3 goes on to App. The first
// component must be a drive's root key, as the result of folderAt is used unchecked.
SimFolder& SimFileSystem::makeFolders(const SimPath& path, std::size_t parts) {
    SimFolder* folder = folderAt(path.parts[0]);
    std::wstring key = path.parts[0];
    std::wstring spelling = path.parts[0];
    for (std::size_t i = 1; i < parts; ++i) {
        const std::wstring nameKey = upperName(path.parts[i]);
        const auto entry = folder->entries.find(nameKey);
        // A null file in an entry is what marks a folder, so a non-null one means the name is
        // taken by a file. Folders made earlier in the walk stay when this throws.
        if (entry != folder->entries.end() && entry->second.file != nullptr) {
            throw std::logic_error("sim::SimFileSystem: a file stands where a folder is to be made");
        }
        if (entry == folder->entries.end()) {
            folder->entries[nameKey] = FolderEntry{path.parts[i], nullptr};
        }
        // Two strings are built side by side: the key from upper-case names, the spelling from the
        // names as first stored. A folder made as Logs and asked for later as LOGS is found by its
        // key and goes on being shown as Logs.
        spelling = joinPath(folder->path, folder->entries[nameKey].name);
        key = joinPath(key, nameKey);
        SimFolder& next = folders_[key];
        // An empty path means folders_[key] has just made this folder. One that was there before
        // keeps its path and creation time.
        if (next.path.empty()) {
            next.path = spelling;
            next.created = now_;
        }
        folder = &next;
    }
    return *folder;
}

// ---- handles --------------------------------------------------------------

HANDLE SimFileSystem::nextHandle() {
    const std::uintptr_t value = nextHandle_;
    nextHandle_ += kHandleStep;
    return reinterpret_cast<HANDLE>(value);
}

// Returns a shared pointer rather than a plain one so that a caller can erase the handle, or the
// last view, and still pass the open to release.
std::shared_ptr<SimOpen> SimFileSystem::openOf(HANDLE handle) const {
    const auto found = handles_.find(reinterpret_cast<std::uintptr_t>(handle));
    // A handle is a value of its own process only.
    if (found == handles_.end() || found->second->process != process_) {
        return nullptr;
    }
    return found->second;
}

SimSearch* SimFileSystem::searchOf(HANDLE handle) {
    const auto found = searches_.find(reinterpret_cast<std::uintptr_t>(handle));
    return found != searches_.end() && found->second.process == process_ ? &found->second : nullptr;
}

// Records the open in the file's sharing state and counts. It makes no checks, so the caller must
// have settled conflicts first. Whatever is added here, release has to take off with the same
// rights and share, which is why both are stored in the open.
HANDLE SimFileSystem::handOut(const std::shared_ptr<SimFile>& file, DWORD rights, DWORD share) {
    auto open = std::make_shared<SimOpen>();
    open->file = file;
    open->rights = rights;
    open->share = share;
    open->process = process_;
    file->share.add(rights, share);
    ++file->opens;
    if (canWrite(rights)) {
        ++file->writers;
    }
    const HANDLE handle = nextHandle();
    handles_[reinterpret_cast<std::uintptr_t>(handle)] = std::move(open);
    return handle;
}

// Called after every close and unmap, but does its work only when the last hold goes. If a handle
// is closed while a view made through it remains, the first call returns at once and the one from
// unmapView finishes. No new view can be made without the handle, so the counts come off once per
// open.
void SimFileSystem::release(SimOpen& open) {
    if (open.handleOpen || open.views > 0) {
        return;
    }
    SimFile& file = *open.file;
    file.share.remove(open.rights, open.share);
    --file.opens;
    if (canWrite(open.rights)) {
        --file.writers;
    }
    // The folder's entry is brought up to date when a handle closes.
    refreshListing(file);
    // The bytes go back to the volume once, by one of two ways. A delete-pending file still has
    // its name, and unlink drops the name and the bytes together; a file that lost its name while
    // open has only its bytes left to give back.
    if (file.opens == 0 && file.deletePending) {
        unlink(file);
    } else if (file.opens == 0 && !file.named) {
        volume_.shrink(file.bytes.size());
    }
}

// A view whose handle was closed earlier is the open's last hold, so release finishes in the first
// loop. Where the handle is still there, release returns early and the last loop finishes it.
// Deletes that were waiting on this process's opens therefore take effect here.
void SimFileSystem::closeAllOf(int process) {
    for (auto view = views_.begin(); view != views_.end();) {
        if (view->second.process == process) {
            // The copy keeps the open alive once its view is erased, which may have held the last
            // other reference.
            const std::shared_ptr<SimOpen> open = view->second.open;
            view = views_.erase(view);
            --open->views;
            --open->file->views;
            release(*open);
        } else {
            ++view;
        }
    }
    for (auto search = searches_.begin(); search != searches_.end();) {
        search = search->second.process == process ? searches_.erase(search) : std::next(search);
    }
    for (auto handle = handles_.begin(); handle != handles_.end();) {
        if (handle->second->process == process) {
            const std::shared_ptr<SimOpen> open = handle->second;
            handle = handles_.erase(handle);
            open->handleOpen = false;
            release(*open);
        } else {
            ++handle;
        }
    }
}

// A view that outlives its handle is not counted, although it still keeps the file open.
std::size_t SimFileSystem::handleCount(int process) const {
    std::size_t count = 0;
    for (const auto& handle : handles_) {
        count += handle.second->process == process ? 1 : 0;
    }
    for (const auto& search : searches_) {
        count += search.second.process == process ? 1 : 0;
    }
    return count;
}

// ---- the file's bytes and its names ---------------------------------------

void SimFileSystem::resize(SimFile& file, std::size_t size) {
    const std::size_t before = file.bytes.size();
    file.bytes.resize(size);
    if (size > before) {
        volume_.grow(size - before);
    } else {
        volume_.shrink(before - size);
    }
}

// Takes the name away but leaves the bytes to any opens that remain; then release gives the room
// back at the last close. Finds the entry through file.path, so moveFile must keep that path up to
// date. The caller must hold a reference to the file, as erasing the entry drops the folder's own.
void SimFileSystem::unlink(SimFile& file) {
    if (!file.named) {
        return;
    }
    const SimPath path = parseSimPath(file.path.c_str());
    SimFolder* folder = folderAt(path.folderKey());
    if (folder != nullptr) {
        folder->entries.erase(upperName(path.name()));
    }
    file.named = false;
    file.deletePending = false;
    if (file.opens == 0) {
        volume_.shrink(file.bytes.size());
    }
}

// Copies the size as it stands, so it has to run before the bytes are cut; after resize an
// overwrite would be recorded with size 0.
void SimFileSystem::remember(RemovalKind kind, const SimFile& file) {
    removals_.push_back(Removal{kind, file.path, file.bytes.size(), process_, now_});
}

void SimFileSystem::refreshListing(SimFile& file) {
    file.listedSize = file.bytes.size();
    file.listedWrite = file.lastWrite;
}

// ---- CreateFileW ----------------------------------------------------------

HANDLE SimFileSystem::createFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                                 DWORD attributes) {
    const DWORD flags = attributes & ~kAttributeBits;
    if ((flags & ~kHintFlags) != 0 || (access & MAXIMUM_ALLOWED) != 0) {
        throw std::logic_error("sim::SimFileSystem: a CreateFileW flag or access the model does not have");
    }
    // The five dispositions run from CREATE_NEW, 1, to TRUNCATE_EXISTING, 5, so a range test is
    // enough: 0 and 6 are both refused.
    if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING ||
        (share & ~(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) != 0) {
        return failHandle(ERROR_INVALID_PARAMETER);
    }
    // TRUNCATE_EXISTING without GENERIC_WRITE: documented as the caller's
    // duty with no error named; it empties the file, as Wine does here.
    const SimPath parsed = parseSimPath(path);
    if (!parsed.valid()) {
        return failHandle(parsed.error);
    }
    if (parsed.isRoot()) {
        return failHandle(ERROR_ACCESS_DENIED);
    }
    SimFolder* folder = folderAt(parsed.folderKey());
    if (folder == nullptr) {
        return failHandle(ERROR_PATH_NOT_FOUND);
    }
    const DWORD rights = specificRights(access);
    const std::wstring nameKey = upperName(parsed.name());
    const auto entry = folder->entries.find(nameKey);
    if (entry != folder->entries.end()) {
        if (entry->second.file == nullptr) {  // a folder, not to be opened as a file
            return failHandle(disposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
        }
        return openExisting(entry->second.file, rights, share, disposition, attributes & kAttributeBits);
    }
    if (disposition == OPEN_EXISTING || disposition == TRUNCATE_EXISTING) {
        return failHandle(ERROR_FILE_NOT_FOUND);
    }
    // An empty file takes no room, so one can be made on a full volume; ERROR_DISK_FULL comes only
    // with the first write or growth.
    auto file = std::make_shared<SimFile>();
    file->path = joinPath(folder->path, parsed.name());
    file->attributes = newFileAttributes(attributes);
    file->created = now_;
    file->lastWrite = now_;
    refreshListing(*file);
    folder->entries[nameKey] = FolderEntry{parsed.name(), file};
    return succeedWith(handOut(file, rights, share), ERROR_SUCCESS);
}

// The order of the checks decides which error is seen when several apply: a delete-pending file
// answers ERROR_ACCESS_DENIED even to CREATE_NEW, and a read-only one does so before any sharing
// conflict shows. All checks come before the first change, so a refused open leaves the file and
// its counts as they were.
HANDLE SimFileSystem::openExisting(const std::shared_ptr<SimFile>& file, DWORD rights, DWORD share,
                                   DWORD disposition, DWORD attributes) {
    if (file->deletePending) {
        return failHandle(ERROR_ACCESS_DENIED);
    }
    if (disposition == CREATE_NEW) {
        return failHandle(ERROR_FILE_EXISTS);
    }
    const bool overwrites = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
    if ((file->attributes & FILE_ATTRIBUTE_READONLY) != 0 && (overwrites || canWrite(rights))) {
        return failHandle(ERROR_ACCESS_DENIED);
    }
    // Documented for CREATE_ALWAYS only: a hidden or system file is replaced
    // only by a caller who names those attributes.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    if (disposition == CREATE_ALWAYS && (file->attributes & kKept & ~attributes) != 0) {
        return failHandle(ERROR_ACCESS_DENIED);
    }
    // Tested both ways against the opens already there, before handOut adds this one; after it,
    // the open would be compared with itself.
    if (file->share.conflicts(rights, share)) {
        return failHandle(ERROR_SHARING_VIOLATION);
    }
    // Counts views made through any handle, since overwriting would cut bytes that those views
    // show.
    if (overwrites && file->views > 0) {
        return failHandle(ERROR_USER_MAPPED_FILE);
    }
    if (overwrites) {
        // Only a loss of bytes is recorded; overwriting an empty file takes nothing away.
        if (!file->bytes.empty()) {
            remember(RemovalKind::Overwritten, *file);
        }
        resize(*file, 0);
        file->lastWrite = now_;
        // CREATE_ALWAYS starts the attributes afresh, while TRUNCATE_EXISTING keeps them. The
        // creation time is left alone by both.
        file->attributes = disposition == CREATE_ALWAYS ? newFileAttributes(attributes)
                                                        : file->attributes | FILE_ATTRIBUTE_ARCHIVE;
        refreshListing(*file);
    }
    const HANDLE handle = handOut(file, rights, share);
    // The last error is set on success too: ERROR_ALREADY_EXISTS beside a good handle is how a
    // caller of OPEN_ALWAYS or CREATE_ALWAYS learns that the file was there before.
    return succeedWith(handle, disposition == OPEN_ALWAYS || disposition == CREATE_ALWAYS ? ERROR_ALREADY_EXISTS
                                                                                        : ERROR_SUCCESS);
}

// ---- reading and writing --------------------------------------------------

BOOL SimFileSystem::readFile(HANDLE file, void* buffer, DWORD bytes, DWORD* read) {
    if (read != nullptr) {
        *read = 0;
    }
    const std::shared_ptr<SimOpen> open = openOf(file);
    if (open == nullptr) {
        return failWith(ERROR_INVALID_HANDLE);
    }
    if (!canRead(open->rights)) {
        return failWith(ERROR_ACCESS_DENIED);
    }
    const Bytes& data = open->file->bytes;
    const auto size = static_cast<std::int64_t>(data.size());
    // The pointer may lie past the end, so this test also keeps the subtraction below above zero.
    if (open->pointer >= size || bytes == 0) {
        return TRUE;  // at or past the end: success with nothing read
    }
    // With 10 bytes and the pointer at 8, a read of 4 gives 2 and leaves the pointer at 10; the
    // next read succeeds with 0.
    const auto count = static_cast<DWORD>(std::min<std::int64_t>(bytes, size - open->pointer));
    std::memcpy(buffer, data.data() + open->pointer, count);
    open->pointer += count;
    if (read != nullptr) {
        *read = count;
    }
    return TRUE;
}

// Works out the range first, trims it to the room left, then overwrites and appends. With 10
// bytes, the pointer at 8 and 4 bytes to write, the range is 8 to 12: 2 bytes are replaced and 2
// appended. With room for only 1 more, it ends at 11 and 3 bytes are reported written.
BOOL SimFileSystem::writeFile(HANDLE file, const void* buffer, DWORD bytes, DWORD* written) {
    if (written != nullptr) {
        *written = 0;
    }
    const std::shared_ptr<SimOpen> open = openOf(file);
    if (open == nullptr) {
        return failWith(ERROR_INVALID_HANDLE);
    }
    if (!canWrite(open->rights)) {
        return failWith(ERROR_ACCESS_DENIED);
    }
    if (bytes == 0) {
        return TRUE;
    }
    SimFile& target = *open->file;
    const std::uint64_t size = target.bytes.size();
    // A handle that may only append writes at the end, wherever its pointer is.
    const std::uint64_t at = canWriteData(open->rights) ? static_cast<std::uint64_t>(open->pointer) : size;
    std::uint64_t end = at + bytes;
    if (end > kLargestFile) {
        throw std::length_error("sim::SimFileSystem: a file larger than the model holds");
    }
    // What does not fit is not written: a short count, and when nothing fits, the error.
    if (end > size && end - size > volume_.room()) {
        end = size + volume_.room();
    }
    // Reached also when the gap alone does not fit: size 10, pointer 15 and room for 3 give an end
    // of 13, before the start. Nothing has been changed yet, so the file does not grow by part of
    // a gap.
    if (end <= at) {
        return failWith(ERROR_DISK_FULL);
    }
    const auto* from = static_cast<const unsigned char*>(buffer);
    const std::size_t count = static_cast<std::size_t>(end - at);
    // Appended bytes are copied once, not zeroed first.
    const std::size_t overwritten = at < size ? static_cast<std::size_t>(std::min<std::uint64_t>(size - at, count)) : 0;
    // Must come before the copy and the insert: it brings the end of the bytes to `at`, where the
    // insert puts the new ones. It also charges the gap to the volume, so the grow below counts
    // the appended bytes alone.
    if (at > size) {
        resize(target, static_cast<std::size_t>(at));  // the gap is zeros
    }
    std::memcpy(target.bytes.data() + at, from, overwritten);
    if (count > overwritten) {
        target.bytes.insert(target.bytes.end(), from + overwritten, from + count);
        volume_.grow(count - overwritten);
    }
    // Moves an append-only handle's pointer to the new end as well, although that pointer had no
    // say in where the bytes went. The listed size and time are not touched; release brings them
    // up to date.
    open->pointer = static_cast<std::int64_t>(end);
    target.lastWrite = now_;
    target.attributes |= FILE_ATTRIBUTE_ARCHIVE;
    if (written != nullptr) {
        *written = static_cast<DWORD>(count);
    }
    return TRUE;
}

// Moves only the pointer. A position past the end is accepted and leaves the file's size alone
// until a write or setEndOfFile. From FILE_END, a distance of -4 in a 10-byte file gives 6, and
// -11 fails with the pointer unmoved.
BOOL SimFileSystem::setFilePointer(HANDLE file, std::int64_t distance, std::int64_t* newPosition, DWORD method) {
    const std::shared_ptr<SimOpen> open = openOf(file);
    if (open == nullptr) {
        return failWith(ERROR_INVALID_HANDLE);
    }
    std::int64_t from = 0;
    switch (method) {
    case FILE_BEGIN:
        break;
    case FILE_CURRENT:
        from = open->pointer;
        break;
    case FILE_END:
        from = static_cast<std::int64_t>(open->file->bytes.size());
        break;
    default:
        return failWith(ERROR_INVALID_PARAMETER);
    }
    const std::int64_t position = from + distance;
    if (position < 0) {
        return failWith(ERROR_NEGATIVE_SEEK);
    }
    open->pointer = position;
    if (newPosition != nullptr) {
        *newPosition = position;
    }
    return TRUE;
}

// Cuts or extends the file to the handle's pointer, which stays where it is. An append-only handle
// is refused, as this asks for canWriteData and not just canWrite.
BOOL SimFileSystem::setEndOfFile(HANDLE file) {
    const std::shared_ptr<SimOpen> open = openOf(file);
    if (open == nullptr) {
        return failWith(ERROR_INVALID_HANDLE);
    }
    if (!canWriteData(open->rights)) {
        return failWith(ERROR_ACCESS_DENIED);
    }
    SimFile& target = *open->file;
    const auto size = static_cast<std::uint64_t>(target.bytes.size());
    const auto end = static_cast<std::uint64_t>(open->pointer);
    if (end < size && target.views > 0) {
        return failWith(ERROR_USER_MAPPED_FILE);  // growing a mapped file is allowed
    }
    if (end > kLargestFile) {
        throw std::length_error("sim::SimFileSystem: a file larger than the model holds");
    }
    // All or nothing, unlike a write: growing from 10 to 30 with room for 15 fails and the file
    // stays at 10.
    if (end > size && end - size > volume_.room()) {
        return failWith(ERROR_DISK_FULL);
    }
    resize(target, static_cast<std::size_t>(end));
    target.lastWrite = now_;
    target.attributes |= FILE_ATTRIBUTE_ARCHIVE;
    return TRUE;
}

BOOL SimFileSystem::fileSize(HANDLE file, std::int64_t* size) {
    const std::shared_ptr<SimOpen> open = openOf(file);
    if (open == nullptr) {
        return failWith(ERROR_INVALID_HANDLE);
    }
    *size = static_cast<std::int64_t>(open->file->bytes.size());
    return TRUE;
}

BOOL SimFileSystem::closeHandle(HANDLE handle) {
    const std::shared_ptr<SimOpen> open = openOf(handle);
    if (open == nullptr) {
        return failWith(ERROR_INVALID_HANDLE);  // a search's handle too: FindClose closes those
    }
    handles_.erase(reinterpret_cast<std::uintptr_t>(handle));
    open->handleOpen = false;
    release(*open);
    return TRUE;
}

// ---- names: move, delete, exists -------------------------------------------

BOOL SimFileSystem::moveFile(const wchar_t* from, const wchar_t* to) {
    // Both paths are parsed and checked before anything is looked up, so a bad target is reported
    // even when the source does not exist.
    const SimPath source = parseSimPath(from);
    const SimPath target = parseSimPath(to);
    if (!source.valid() || !target.valid()) {
        return failWith(ERROR_INVALID_NAME);
    }
    if (source.isRoot() || target.isRoot()) {
        return failWith(ERROR_ACCESS_DENIED);
    }
    FolderEntry* entry = nullptr;
    if (const DWORD missing = lookUp(source, entry)) {
        return failWith(missing);
    }
    if (entry->file == nullptr) {
        throw std::logic_error("sim::SimFileSystem: moving a folder is not modelled");
    }
    // A copy is needed: erasing the source's entry below destroys what `entry` points to, and with
    // it the folder's reference to the file.
    const std::shared_ptr<SimFile> file = entry->file;
    // The move opens its source for deletion (sharing everything), as DeleteFileW does.
    if (file->deletePending) {
        return failWith(ERROR_ACCESS_DENIED);
    }
    if (file->share.conflicts(DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
        return failWith(ERROR_SHARING_VIOLATION);
    }
    SimFolder* destination = folderAt(target.folderKey());
    if (destination == nullptr) {
        return failWith(ERROR_PATH_NOT_FOUND);
    }
    const std::wstring targetKey = upperName(target.name());
    const auto taken = destination->entries.find(targetKey);
    // Finding the same file under the target name is no clash. It lets a move change only the case
    // of a name, say a.txt to A.TXT, where both spellings share one key.
    if (taken != destination->entries.end() && taken->second.file != file) {
        return failWith(ERROR_ALREADY_EXISTS);
    }
    SimFolder* origin = folderAt(source.folderKey());
    // Erase before insert: when only the case changes, both use the same key, and the other order
    // would remove the entry just made. Open handles follow the file, since they refer to it and
    // not to its name.
    origin->entries.erase(upperName(source.name()));
    destination->entries[targetKey] = FolderEntry{target.name(), file};
    file->path = joinPath(destination->path, target.name());
    return TRUE;
}

// Asks for the DELETE right while sharing everything, so a conflict can come only from an open
// that does not share deletion.
BOOL SimFileSystem::deleteFile(const wchar_t* path) {
    const SimPath parsed = parseSimPath(path);
    if (!parsed.valid()) {
        return failWith(parsed.error);
    }
    if (parsed.isRoot()) {
        return failWith(ERROR_ACCESS_DENIED);
    }
    FolderEntry* entry = nullptr;
    if (const DWORD missing = lookUp(parsed, entry)) {
        return failWith(missing);
    }
    if (entry->file == nullptr) {
        return failWith(ERROR_ACCESS_DENIED);  // RemoveDirectoryW's
    }
    // Keeps the file alive through unlink, which erases the folder's reference and then still uses
    // the file.
    const std::shared_ptr<SimFile> file = entry->file;
    if (file->deletePending || (file->attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return failWith(ERROR_ACCESS_DENIED);
    }
    if (file->share.conflicts(DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) {
        return failWith(ERROR_SHARING_VIOLATION);
    }
    remember(RemovalKind::Deleted, *file);
    // Opens held by a view alone count here too. In Classic mode the name then waits for release
    // to see the last one go; otherwise unlink frees the name now, and the bytes stay counted
    // until that close.
    if (file->opens > 0 && mode_ == DeleteMode::Classic) {
        file->deletePending = true;
    } else {
        unlink(*file);
    }
    return TRUE;
}

// True for folders as well as files. A drive's root needs its own answer because it has no entry
// to look up.
BOOL SimFileSystem::pathExists(const wchar_t* path) {
    const SimPath parsed = parseSimPath(path);
    if (!parsed.valid()) {
        return failWith(parsed.error);
    }
    if (parsed.isRoot()) {
        return TRUE;
    }
    FolderEntry* entry = nullptr;
    if (const DWORD missing = lookUp(parsed, entry)) {
        return failWith(missing);
    }
    // Its attributes are read by opening it, which a delete-pending file refuses.
    if (entry->file != nullptr && entry->file->deletePending) {
        return failWith(ERROR_ACCESS_DENIED);
    }
    return TRUE;
}

DWORD SimFileSystem::fileAttributes(const wchar_t* path) {
    // As PathFileExistsW finds it, then its attributes.
    if (!pathExists(path)) {
        return INVALID_FILE_ATTRIBUTES;
    }
    return attributes(path);
}

// ---- the volume -------------------------------------------------------------

BOOL SimFileSystem::freeSpace(const wchar_t* directory, std::uint64_t* availableToCaller) {
    const SimPath parsed = parseSimPath(directory);
    if (!parsed.valid()) {
        return failWith(parsed.error);
    }
    if (!parsed.isRoot()) {
        if (folderAt(parsed.folderKey()) == nullptr) {
            return failWith(ERROR_PATH_NOT_FOUND);
        }
        const FolderEntry* entry = entryAt(parsed);
        // The folder itself is what was asked for, so its absence is a missing path, not the
        // ERROR_FILE_NOT_FOUND that lookUp would give.
        if (entry == nullptr) {
            return failWith(ERROR_PATH_NOT_FOUND);
        }
        if (entry->file != nullptr) {
            return failWith(ERROR_DIRECTORY);
        }
    }
    std::uint64_t available = volume_.room();
    const auto quota = quotas_.find(process_);
    // The smaller of the two wins: with room for 500 and a quota of 200 the process is told 200,
    // yet it can still write 500. A process without a quota sees the volume's room.
    if (quota != quotas_.end()) {
        available = std::min(available, quota->second);
    }
    *availableToCaller = available;
    return TRUE;
}

// ---- mapped views -----------------------------------------------------------

std::uint64_t SimFileSystem::mapView(HANDLE file) {
    const std::shared_ptr<SimOpen> open = openOf(file);
    if (open == nullptr) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!canRead(open->rights)) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    if (open->file->bytes.empty()) {
        ::SetLastError(ERROR_FILE_INVALID);  // an empty file cannot be mapped
        return 0;
    }
    // Both counts are needed: the open's keeps release from finishing while the view exists, and
    // the file's stops any handle from shortening the file. View numbers start at 1, which leaves
    // 0 free to mean failure.
    ++open->views;
    ++open->file->views;
    const std::uint64_t view = nextView_++;
    views_[view] = SimView{open, process_};
    return view;
}

// Works after the handle has been closed, because the view holds the open itself. In that case
// release may here finish the close and carry out a pending delete.
BOOL SimFileSystem::unmapView(std::uint64_t view) {
    const auto found = views_.find(view);
    if (found == views_.end() || found->second.process != process_) {
        return failWith(ERROR_INVALID_ADDRESS);
    }
    const std::shared_ptr<SimOpen> open = found->second.open;
    views_.erase(found);
    --open->views;
    --open->file->views;
    release(*open);
    return TRUE;
}

}  // namespace sim
