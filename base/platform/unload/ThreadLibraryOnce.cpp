// The one-time initialisation that the runtime linked into this DLL asks of
// the thread library (the unwinder's lock, for one, is set up at load
// through pthread_once). The thread library's own pthread_once records the
// calling thread as one of its threads, with an event, a copy of the thread
// handle and a TLS slot, and nothing gives them back when the DLL is freed:
// a host that loads and frees the DLL for every sign-in lost them each time.
//
// The link sends every call to pthread_once here (--wrap). This one keeps
// its state in the once word itself and waits on a slim lock and a condition
// variable, which hold no kernel object and need no clean-up.
#include <windows.h>

namespace {

// The values of the once word. Zero is the static initialiser's.
constexpr LONG kNotRun = 0;
constexpr LONG kRunning = 1;
constexpr LONG kDone = 2;

SRWLOCK onceLock = SRWLOCK_INIT;
CONDITION_VARIABLE onceFinished = CONDITION_VARIABLE_INIT;

LONG readOnce(volatile LONG* once) { return ::InterlockedCompareExchange(once, kNotRun, kNotRun); }

void finish(volatile LONG* once, LONG state) {
    ::AcquireSRWLockExclusive(&onceLock);
    ::InterlockedExchange(once, state);
    ::ReleaseSRWLockExclusive(&onceLock);
    ::WakeAllConditionVariable(&onceFinished);
}

}  // namespace

extern "C" int __wrap_pthread_once(volatile LONG* once, void (*init)(void)) {
    if (readOnce(once) == kDone) {
        return 0;
    }
    ::AcquireSRWLockExclusive(&onceLock);
    while (readOnce(once) == kRunning) {
        ::SleepConditionVariableSRW(&onceFinished, &onceLock, INFINITE, 0);
    }
    if (readOnce(once) == kDone) {
        ::ReleaseSRWLockExclusive(&onceLock);
        return 0;
    }
    ::InterlockedExchange(once, kRunning);
    ::ReleaseSRWLockExclusive(&onceLock);
    // Run without the lock: an initialiser may start another one.
    try {
        init();
    } catch (...) {
        // The next caller tries again, as the thread library's would.
        finish(once, kNotRun);
        throw;
    }
    finish(once, kDone);
    return 0;
}
