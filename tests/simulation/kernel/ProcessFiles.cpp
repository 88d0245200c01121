/*
 * Passes one process's file calls on to the simulated file system. Every call but the two closes
 * goes through enter, which takes a step of the world, refuses a process that has ended and sets
 * the file system's process and time; the closes do a shorter setup of their own without a step.
 * Around the calls, reads and writes add mutex work, a watch hears of opens, closes and whole
 * writes, and moves and deletes are noted in the world.
 */
#include "kernel/ProcessFiles.h"

#include "platform/TextConversion.h"

namespace sim {

bool ProcessFiles::enter() {
    world_.step();
    // Asked after the step, since the process may have ended by the time it returns.
    if (!world_.alive(process_)) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // Set at each call, because a call of another process may have left its own number and time
    // there.
    files_.setCurrentProcess(process_);
    files_.setNow(clock_.fileTimeNow());
    return true;
}

void ProcessFiles::work(std::uint64_t bytes) {
    // A negative thread number means that no simulated thread is running, so there is no hold to
    // charge.
    if (countsWork_ && bytes != 0 && world_.currentThread() >= 0) {
        objects_.addWork(world_.currentThread(), bytes);
    }
}

HANDLE ProcessFiles::createFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition, DWORD attributes) {
    if (!enter()) {
        return INVALID_HANDLE_VALUE;
    }
    HANDLE file = files_.createFile(path, access, share, disposition, attributes);
    if (file != INVALID_HANDLE_VALUE && watch_ != nullptr) {
        // A successful open can also carry a last error for the caller, so it is kept while the
        // watch runs.
        const DWORD error = ::GetLastError();
        watch_->opened(process_, file, path, access, share);
        ::SetLastError(error);
    }
    return file;
}

BOOL ProcessFiles::readFile(HANDLE file, void* buffer, DWORD bytes, DWORD* read) {
    if (!enter()) {
        return FALSE;
    }
    const BOOL done = files_.readFile(file, buffer, bytes, read);
    work(read != nullptr ? *read : 0);
    return done;
}

BOOL ProcessFiles::writeFile(HANDLE file, const void* buffer, DWORD bytes, DWORD* written) {
    if (!enter()) {
        return FALSE;
    }
    const BOOL done = files_.writeFile(file, buffer, bytes, written);
    const std::uint64_t wrote = written != nullptr ? *written : 0;
    work(wrote);
    if (done && wrote == bytes && watch_ != nullptr) {
        watch_->wrote(file, buffer, bytes);
    }
    // Bytes written under a mutex do not count towards the stall. With a threshold of 100, two
    // writes of 60 stall the process after the second, whose bytes are already written.
    if (stallAfterBytes_ != 0 && !objects_.ownsAMutex(world_.currentThread())) {
        copiedBytes_ += wrote;
        if (copiedBytes_ >= stallAfterBytes_) {
            // Zero disarms the stall before it begins, so one setting stalls the process once.
            stallAfterBytes_ = 0;
            world_.note("the copier is stopped");
            world_.stall(process_, world_.tickMs() + stallMs_);
        }
    }
    return done;
}

BOOL ProcessFiles::setFilePointer(HANDLE file, std::int64_t distance, std::int64_t* newPosition, DWORD method) {
    return enter() ? files_.setFilePointer(file, distance, newPosition, method) : FALSE;
}

BOOL ProcessFiles::setEndOfFile(HANDLE file) { return enter() ? files_.setEndOfFile(file) : FALSE; }

BOOL ProcessFiles::fileSize(HANDLE file, std::int64_t* size) { return enter() ? files_.fileSize(file, size) : FALSE; }

BOOL ProcessFiles::closeHandle(HANDLE file) {
    if (!world_.alive(process_)) {
        return FALSE;
    }
    files_.setCurrentProcess(process_);
    files_.setNow(clock_.fileTimeNow());
    if (watch_ != nullptr) {
        // Told before the close, while the handle still stands for its file.
        watch_->closed(file);
    }
    return files_.closeHandle(file);
}

BOOL ProcessFiles::moveFile(const wchar_t* from, const wchar_t* to) {
    if (!enter()) {
        return FALSE;
    }
    const BOOL moved = files_.moveFile(from, to);
    // Saved because building and writing the note could change it.
    const DWORD error = ::GetLastError();
    world_.note("move " + platform::wideToUtf8(from) + " to " + platform::wideToUtf8(to) +
                (moved ? "" : " failed " + std::to_string(error)));
    ::SetLastError(error);
    return moved;
}

BOOL ProcessFiles::deleteFile(const wchar_t* path) {
    if (!enter()) {
        return FALSE;
    }
    const BOOL deleted = files_.deleteFile(path);
    const DWORD error = ::GetLastError();
    world_.note("delete " + platform::wideToUtf8(path) + (deleted ? "" : " failed " + std::to_string(error)));
    ::SetLastError(error);
    return deleted;
}

BOOL ProcessFiles::pathExists(const wchar_t* path) { return enter() ? files_.pathExists(path) : FALSE; }

DWORD ProcessFiles::fileAttributes(const wchar_t* path) {
    return enter() ? files_.fileAttributes(path) : INVALID_FILE_ATTRIBUTES;
}

HANDLE ProcessFiles::findFirst(const wchar_t* pattern, WIN32_FIND_DATAW* found) {
    return enter() ? files_.findFirst(pattern, found) : INVALID_HANDLE_VALUE;
}

BOOL ProcessFiles::findNext(HANDLE search, WIN32_FIND_DATAW* found) {
    return enter() ? files_.findNext(search, found) : FALSE;
}

BOOL ProcessFiles::findClose(HANDLE search) {
    if (!world_.alive(process_)) {
        return FALSE;
    }
    // No time is set here: closing a search stamps nothing.
    files_.setCurrentProcess(process_);
    return files_.findClose(search);
}

BOOL ProcessFiles::freeSpace(const wchar_t* directory, std::uint64_t* availableToCaller) {
    return enter() ? files_.freeSpace(directory, availableToCaller) : FALSE;
}

}  // namespace sim
