#pragma once

#include "logging/targets/ObjectWaiter.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <atomic>

// The system's wait for the mutex, except for the one thread told to
// announce its wait: once it waits with a time-out (the mutex was not free
// at once), it sets `waiting` and waits on for good, so that what the test
// does next (end the thread, exit the process) finds it inside that wait,
// whatever the timer's tick.
class AnnouncingWaiter final : public yarv::targets::ObjectWaiter {
public:
    DWORD wait(HANDLE object, unsigned long timeoutMs) const override {
        if (timeoutMs != 0 && announceThread.load() == ::GetCurrentThreadId()) {
            ::SetEvent(waiting.get());
            return ::WaitForSingleObject(object, INFINITE);
        }
        return yarv::targets::systemMutexWaiter().wait(object, timeoutMs);
    }

    std::atomic<DWORD> announceThread{0};
    platform::UniqueHandle waiting;
};
