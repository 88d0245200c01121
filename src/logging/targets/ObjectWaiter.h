#pragma once

#include <windows.h>

namespace yarv::targets {

// How a writer waits for a kernel object (the mutex, or the hand-off from
// the writer in front of it): the one seam between the waiting rules and the
// system's waits, so that tests can script what a wait gives and how long
// it takes.
class ObjectWaiter {
public:
    virtual ~ObjectWaiter() = default;
    // WaitForSingleObject's results: WAIT_OBJECT_0, WAIT_ABANDONED, WAIT_TIMEOUT or WAIT_FAILED.
    virtual DWORD wait(HANDLE object, unsigned long timeoutMs) const = 0;
};

// The system's own wait for the mutex: within its time, whatever the timer's resolution.
const ObjectWaiter& systemMutexWaiter();
// The system's plain wait (WaitForSingleObject), for the hand-off.
const ObjectWaiter& plainSystemWaiter();

}  // namespace yarv::targets
