#pragma once

#include "fs/SimFileSystem.h"
#include "kernel/SimClock.h"
#include "kernel/SimObjects.h"
#include "kernel/World.h"
#include "platform/FileApi.h"

namespace sim {

// The simulated file system as one process sees it, through the seam: each
// call but a close is a step of the calling thread, made in the world's
// time; what it reads or writes while it owns the log's mutex is counted as
// that hold's work; a process that has ended changes nothing.
class ProcessFiles final : public platform::FileApi {
public:
    ProcessFiles(World& world, const SimClock& clock, SimFileSystem& files, SimObjects& objects, int process)
        : world_(world), clock_(clock), files_(files), objects_(objects), process_(process) {}

    HANDLE createFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD attributes) override;
    BOOL readFile(HANDLE file, void* buffer, DWORD bytes, DWORD* read) override;
    BOOL writeFile(HANDLE file, const void* buffer, DWORD bytes, DWORD* written) override;
    BOOL setFilePointer(HANDLE file, std::int64_t distance, std::int64_t* newPosition, DWORD method) override;
    BOOL setEndOfFile(HANDLE file) override;
    BOOL fileSize(HANDLE file, std::int64_t* size) override;
    BOOL closeHandle(HANDLE file) override;
    BOOL moveFile(const wchar_t* from, const wchar_t* to) override;
    BOOL deleteFile(const wchar_t* path) override;
    BOOL pathExists(const wchar_t* path) override;
    DWORD fileAttributes(const wchar_t* path) override;
    HANDLE findFirst(const wchar_t* pattern, WIN32_FIND_DATAW* found) override;
    BOOL findNext(HANDLE search, WIN32_FIND_DATAW* found) override;
    BOOL findClose(HANDLE search) override;
    BOOL freeSpace(const wchar_t* directory, std::uint64_t* availableToCaller) override;

    // Told of every open and close of a handle of this process, and of
    // every write that returned whole.
    struct Watch {
        virtual ~Watch() = default;
        virtual void opened(int process, HANDLE file, const wchar_t* path, DWORD access, DWORD share) = 0;
        virtual void closed(HANDLE file) = 0;
        virtual void wrote(HANDLE file, const void* buffer, DWORD bytes) = 0;
    };
    void watch(Watch* watch) { watch_ = watch; }
    // What this process reads and writes while it owns the mutex counts as
    // the hold's work (our writers; the older rule copies under the mutex by its protocol).
    void countMutexWork() { countsWork_ = true; }
    // The process is stalled for `stallMs` once it has written `bytes` to
    // files other than the log (a copier stopped partway).
    void stallAfterCopying(std::uint64_t bytes, std::uint64_t stallMs) {
        stallAfterBytes_ = bytes;
        stallMs_ = stallMs;
    }

private:
    // The step, then the file system set to this process and this moment.
    // False when the process has ended.
    bool enter();
    void work(std::uint64_t bytes);

    World& world_;
    const SimClock& clock_;
    SimFileSystem& files_;
    SimObjects& objects_;
    int process_;
    Watch* watch_ = nullptr;
    bool countsWork_ = false;
    std::uint64_t stallAfterBytes_ = 0;
    std::uint64_t stallMs_ = 0;
    std::uint64_t copiedBytes_ = 0;
};

}  // namespace sim
