#pragma once

#include <windows.h>

namespace platform {

// Each thread's own handle of itself (SYNCHRONIZE), for telling later
// whether that very thread has ended. A thread identifier cannot tell it:
// Windows gives an ended thread's identifier to the next thread at once,
// while a handle keeps the thread, ended or not, and its identifier, its own.
//
// A thread's handle is opened the first time it asks and closed when it
// ends, or for every thread when this object goes; a thread that is
// terminated keeps its handle until then.
class ThreadSelf {
public:
    ThreadSelf() noexcept;
    ~ThreadSelf();
    ThreadSelf(const ThreadSelf&) = delete;
    ThreadSelf& operator=(const ThreadSelf&) = delete;

    // The calling thread's handle, owned here; null when none can be had.
    HANDLE current() noexcept;

private:
    DWORD slot_;
};

// True when the thread of `handle` has ended.
bool threadHasEnded(HANDLE handle) noexcept;

}  // namespace platform
