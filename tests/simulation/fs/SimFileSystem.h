#pragma once

#include "fs/SimNodes.h"
#include "fs/VolumeSpace.h"
#include "platform/FileApi.h"

#include <windows.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace sim {

struct SimPath;

// How DeleteFileW treats a file that is still open (it must share deletion
// either way). Classic, before Windows 10 1903 and on volumes other than
// NTFS: the file is marked, stays listed, refuses every open of its name with
// ERROR_ACCESS_DENIED and goes at its last close. PosixLike, 1903 and later
// on NTFS: the name is free at once; the handles keep the old file until
// they close.
enum class DeleteMode { Classic, PosixLike };

// A file or folder of a listing made for an invariant or an actor: live
// values, whatever a FindFirstFileW listing would say.
struct ListedFile {
    std::wstring name;
    std::wstring path;
    std::uint64_t size = 0;
    DWORD attributes = 0;
    std::uint64_t created = 0;
    std::uint64_t lastWrite = 0;
    bool folder = false;
    bool deletePending = false;
    bool mapped = false;  // a view of it exists
};

// A file's bytes taken away through the file API.
enum class RemovalKind {
    Deleted,      // DeleteFileW (the call, even when the file goes only at its last close)
    Overwritten,  // CREATE_ALWAYS or TRUNCATE_EXISTING over a file that held bytes
};

struct Removal {
    RemovalKind kind = RemovalKind::Deleted;
    std::wstring path;
    std::uint64_t size = 0;
    int process = 0;
    std::uint64_t time = 0;
};

// A volume in memory that answers the file API as Windows documents it, not
// as Wine does: sharing both ways, read-only, hidden and system files,
// delete-pending files of either kind, NTFS's stale listing sizes, mapped
// views, a volume that fills (a short write, then ERROR_DISK_FULL) and room
// that comes back, and times from the scheduler's clock.
// Deterministic and single-threaded: the scheduler calls it from one thread
// at a time and says which simulated process each call comes from. Failures
// leave their code in the calling thread's last error, as Win32 does.
// A call the model has no answer for (a relative path, a flag it does not
// model) throws std::invalid_argument or std::logic_error: a fault of the
// simulation, never an answer of Windows.
class SimFileSystem : public platform::FileApi {
public:
    explicit SimFileSystem(DeleteMode mode);
    ~SimFileSystem() override;
    SimFileSystem(const SimFileSystem&) = delete;
    SimFileSystem& operator=(const SimFileSystem&) = delete;

    // The scheduler's side. A handle answers only to the process that opened
    // it (another's use of the value, its close included, is
    // ERROR_INVALID_HANDLE), so a process's parts are destroyed while it is
    // the current one, or their handles are left to closeAllOf. The last
    // error is the calling thread's: a step that yields after the call, not
    // before it, must keep it across the yield.
    void setCurrentProcess(int process) { process_ = process; }
    int currentProcess() const { return process_; }
    // Every handle, search and view of a process that was killed or exited.
    void closeAllOf(int process);
    // FILETIME-like: 100 ns since 1601. It may go back.
    void setNow(std::uint64_t fileTime) { now_ = fileTime; }
    std::uint64_t now() const { return now_; }
    void setCapacity(std::uint64_t bytes) { volume_.setCapacity(bytes); }
    std::uint64_t capacity() const { return volume_.capacity(); }
    // GetDiskFreeSpaceExW's bytes available to `process` are at most this
    // (a quota); writes are bounded by the volume alone.
    void setQuota(int process, std::uint64_t bytes) { quotas_[process] = bytes; }
    void clearQuota(int process) { quotas_.erase(process); }
    // A FindFirstFileW listing shows a file that a handle with write access
    // still holds as it was when it was made or a handle of it last closed
    // (size and last-write time), as NTFS does; live, as Wine does, with this.
    void setListingSizesLive(bool live) { listingLive_ = live; }
    DeleteMode deleteMode() const { return mode_; }

    // The file API, with Win32's codes. Moving a folder is not modelled (it throws).
    HANDLE createFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD attributes) override;
    BOOL readFile(HANDLE file, void* buffer, DWORD bytes, DWORD* read) override;
    BOOL writeFile(HANDLE file, const void* buffer, DWORD bytes, DWORD* written) override;
    BOOL setFilePointer(HANDLE file, std::int64_t distance, std::int64_t* newPosition, DWORD method) override;
    BOOL setEndOfFile(HANDLE file) override;
    BOOL fileSize(HANDLE file, std::int64_t* size) override;
    BOOL closeHandle(HANDLE handle) override;
    BOOL moveFile(const wchar_t* from, const wchar_t* to) override;
    BOOL deleteFile(const wchar_t* path) override;
    BOOL pathExists(const wchar_t* path) override;
    DWORD fileAttributes(const wchar_t* path) override;
    HANDLE findFirst(const wchar_t* pattern, WIN32_FIND_DATAW* found) override;
    BOOL findNext(HANDLE search, WIN32_FIND_DATAW* found) override;
    BOOL findClose(HANDLE search) override;
    BOOL freeSpace(const wchar_t* directory, std::uint64_t* availableToCaller) override;

    // A mapping and its view of the whole file, made through a handle that
    // can read it, for a simulated reader: while one exists the file cannot
    // be shortened (ERROR_USER_MAPPED_FILE), and it keeps the file open.
    // 0 on failure (ERROR_FILE_INVALID for an empty file), with the last error.
    std::uint64_t mapView(HANDLE file);
    BOOL unmapView(std::uint64_t view);

    // Direct access for actors and invariant checks: no sharing rules, no
    // steps, no records. Folders on the way are made as needed.
    bool exists(const std::wstring& path) const;
    // Valid until the file next changes; throws std::out_of_range when there
    // is no file of that name.
    const Bytes& contents(const std::wstring& path) const;
    void setContents(const std::wstring& path, const Bytes& bytes);
    // INVALID_FILE_ATTRIBUTES when there is no such file or folder.
    DWORD attributes(const std::wstring& path) const;
    bool setAttributes(const std::wstring& path, DWORD attributes);
    bool touch(const std::wstring& path, std::uint64_t lastWrite);
    // The folder's files and folders by name, live sizes; empty when there is no such folder.
    std::vector<ListedFile> list(const std::wstring& folder) const;
    void makeFolder(const std::wstring& path);
    // The name goes at once whatever is open (handles keep the old file);
    // a folder goes with everything in it.
    bool removeOutright(const std::wstring& path);
    // Bytes the volume holds, delete-pending and nameless open files included.
    std::uint64_t totalBytes() const { return volume_.used(); }
    const std::vector<Removal>& removals() const { return removals_; }
    // Files and searches `process` has open (views are not handles).
    std::size_t handleCount(int process) const;

private:
    SimFolder* folderAt(const std::wstring& key);
    const SimFolder* folderAt(const std::wstring& key) const;
    FolderEntry* entryAt(const SimPath& path);
    const FolderEntry* entryAt(const SimPath& path) const;
    // ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND, or ERROR_SUCCESS with `entry` set.
    DWORD lookUp(const SimPath& path, FolderEntry*& entry);
    // The file of that name, for direct access; null for a folder or nothing.
    SimFile* fileNamed(const std::wstring& path) const;
    SimFolder& makeFolders(const SimPath& path, std::size_t parts);
    std::shared_ptr<SimOpen> openOf(HANDLE handle) const;
    SimSearch* searchOf(HANDLE handle);
    HANDLE nextHandle();

    HANDLE openExisting(const std::shared_ptr<SimFile>& file, DWORD rights, DWORD share, DWORD disposition,
                        DWORD attributes);
    HANDLE handOut(const std::shared_ptr<SimFile>& file, DWORD rights, DWORD share);
    void release(SimOpen& open);
    void resize(SimFile& file, std::size_t size);
    void unlink(SimFile& file);
    void remember(RemovalKind kind, const SimFile& file);
    static void refreshListing(SimFile& file);
    bool nextFound(SimSearch& search, WIN32_FIND_DATAW* found) const;
    void describe(const SimFile& file, WIN32_FIND_DATAW* found) const;

    const DeleteMode mode_;
    int process_ = 0;
    std::uint64_t now_ = 0;
    bool listingLive_ = false;
    VolumeSpace volume_;
    std::map<int, std::uint64_t> quotas_;
    std::map<std::wstring, SimFolder> folders_;  // by upper-case path, "C:" for a drive's root
    std::uintptr_t nextHandle_;
    std::map<std::uintptr_t, std::shared_ptr<SimOpen>> handles_;
    std::map<std::uintptr_t, SimSearch> searches_;
    std::uint64_t nextView_ = 1;
    std::map<std::uint64_t, SimView> views_;
    std::vector<Removal> removals_;
};

}  // namespace sim
