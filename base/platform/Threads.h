#pragma once

#include "platform/ApiHandle.h"

#include <windows.h>

#include <memory>

namespace platform {

// A lock among the threads of one process: a critical section on the system.
class ThreadLock {
public:
    virtual ~ThreadLock() = default;
    virtual void enter() noexcept = 0;
    virtual void leave() noexcept = 0;
    // Enters, except at process exit when another thread, ended by the exit,
    // owns it: then false (see CriticalSection::enterUnlessOrphaned).
    virtual bool enterUnlessOrphaned() noexcept = 0;
};

// Tells threads apart, and later whether one of them has ended, for one
// owner: on the system, each thread's own handle of itself (ThreadSelf),
// its identifier where it has none.
class ThreadWatch {
public:
    struct Mark {
        DWORD id = 0;
        HANDLE handle = nullptr;  // owned by the watch
    };
    virtual ~ThreadWatch() = default;
    // The calling thread's mark.
    virtual Mark current() noexcept = 0;
    virtual bool isCurrent(const Mark& mark) noexcept = 0;
    virtual bool hasEnded(const Mark& mark) noexcept = 0;
};

// The process's own threads as the log's writer meets them, as one seam
// beside the files and the named objects: its locks, who runs, unnamed
// events (waited for through an ObjectWaiter of the caller's), whether the
// process is exiting, and its identifier. The system's passes each call to
// Win32; a simulation gives threads of its own.
class Threads : public HandleOwner {
public:
    virtual std::unique_ptr<ThreadLock> makeLock() = 0;
    virtual std::unique_ptr<ThreadWatch> makeWatch() = 0;
    // CreateEventW without a name or security attributes, not set.
    virtual HANDLE createEvent(bool manualReset) = 0;
    virtual BOOL setEvent(HANDLE event) = 0;
    virtual BOOL resetEvent(HANDLE event) = 0;
    // True while the process is exiting: its other threads, and the pool's, are gone.
    virtual bool processIsExiting() = 0;
    virtual DWORD currentProcessId() = 0;
    // The calling thread's identifier, as a record shows it.
    virtual DWORD currentThreadId() = 0;
};

// Win32 itself.
Threads& systemThreads();

}  // namespace platform
