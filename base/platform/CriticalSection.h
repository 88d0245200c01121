#pragma once

#include "platform/ProcessExit.h"

#include <windows.h>

namespace platform {

// The exit code of a process that Windows ends for entering, at process
// exit, a lock that a thread ended by the exit still owned; the test build
// that does what Windows does (HALVEX_WINDOWS_EXIT_RULES) ends with it.
constexpr UINT kOrphanedLockExitCode = 97;

// A Win32 critical section, initialised on construction and deleted on
// destruction.
//
// At process exit the other threads are gone, and one of them may have been
// inside the section. Windows then ends the whole process when the exiting
// thread enters it (Wine lets it through); code on the exit path asks with
// enterUnlessOrphaned instead, which never waits for an owner that has ended.
class CriticalSection {
public:
    CriticalSection() noexcept { ::InitializeCriticalSection(&section_); }
    ~CriticalSection() { ::DeleteCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void enter() noexcept {
#ifdef HALVEX_WINDOWS_EXIT_RULES
        if (::TryEnterCriticalSection(&section_)) {
            return;
        }
        if (processIsExiting()) {
            ::TerminateProcess(::GetCurrentProcess(), kOrphanedLockExitCode);
        }
#endif
        ::EnterCriticalSection(&section_);
    }
    void leave() noexcept { ::LeaveCriticalSection(&section_); }

    // Enters, except at process exit when another thread, ended by the exit,
    // owns it: then false, and the caller goes on without what it guards.
    bool enterUnlessOrphaned() noexcept {
        if (::TryEnterCriticalSection(&section_)) {
            return true;
        }
        if (processIsExiting()) {
            return false;
        }
        ::EnterCriticalSection(&section_);
        return true;
    }

private:
    CRITICAL_SECTION section_;
};

class CriticalSectionLock {
public:
    explicit CriticalSectionLock(CriticalSection& section) noexcept : section_(section) { section_.enter(); }
    ~CriticalSectionLock() { section_.leave(); }
    CriticalSectionLock(const CriticalSectionLock&) = delete;
    CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

private:
    CriticalSection& section_;
};

// For code that may run at process exit: holds the section unless an ended
// thread owns it (see enterUnlessOrphaned); held() tells which.
class LockUnlessOrphaned {
public:
    explicit LockUnlessOrphaned(CriticalSection& section) noexcept
        : section_(section), held_(section.enterUnlessOrphaned()) {}
    ~LockUnlessOrphaned() {
        if (held_) {
            section_.leave();
        }
    }
    LockUnlessOrphaned(const LockUnlessOrphaned&) = delete;
    LockUnlessOrphaned& operator=(const LockUnlessOrphaned&) = delete;

    bool held() const { return held_; }

private:
    CriticalSection& section_;
    bool held_;
};

}  // namespace platform
