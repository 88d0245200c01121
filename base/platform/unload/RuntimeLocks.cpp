// The locks that the runtime linked into this DLL sets up while it runs (the
// unwinder's, and the one of its per-thread storage). For each, the thread
// library keeps a record of its own, and an event once two threads have met
// on it, which only pthread_mutex_destroy gives back; the runtime never
// calls it, so every load of the DLL left them behind.
//
// The link sends pthread_mutex_init and pthread_mutex_destroy here (--wrap),
// so that the locks made are known, and the unwinder's deregistration of the
// DLL's frames, the runtime's last act at unload, here too: once it is done
// the locks are destroyed.
#include <windows.h>
#include <pthread.h>

extern "C" int __real_pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attributes);
extern "C" int __real_pthread_mutex_destroy(pthread_mutex_t* mutex);
extern "C" void* __real___deregister_frame_info(const void* begin);

namespace {

// The runtime makes two; a few more leave room. A lock beyond them is only
// not destroyed at unload.
constexpr unsigned kLockSlots = 16;
pthread_mutex_t* locks[kLockSlots];
SRWLOCK locksLock = SRWLOCK_INIT;

void remember(pthread_mutex_t* mutex) {
    ::AcquireSRWLockExclusive(&locksLock);
    pthread_mutex_t** free = nullptr;
    for (pthread_mutex_t*& slot : locks) {
        if (slot == mutex) {
            free = nullptr;
            break;
        }
        if (slot == nullptr && free == nullptr) {
            free = &slot;
        }
    }
    if (free != nullptr) {
        *free = mutex;
    }
    ::ReleaseSRWLockExclusive(&locksLock);
}

void forget(pthread_mutex_t* mutex) {
    ::AcquireSRWLockExclusive(&locksLock);
    for (pthread_mutex_t*& slot : locks) {
        if (slot == mutex) {
            slot = nullptr;
        }
    }
    ::ReleaseSRWLockExclusive(&locksLock);
}

}  // namespace

extern "C" int __wrap_pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attributes) {
    const int result = __real_pthread_mutex_init(mutex, attributes);
    if (result == 0) {
        remember(mutex);
    }
    return result;
}

extern "C" int __wrap_pthread_mutex_destroy(pthread_mutex_t* mutex) {
    forget(mutex);
    return __real_pthread_mutex_destroy(mutex);
}

extern "C" void* __wrap___deregister_frame_info(const void* begin) {
    void* object = __real___deregister_frame_info(begin);
    ::AcquireSRWLockExclusive(&locksLock);
    for (pthread_mutex_t*& slot : locks) {
        if (slot != nullptr) {
            __real_pthread_mutex_destroy(slot);
            slot = nullptr;
        }
    }
    ::ReleaseSRWLockExclusive(&locksLock);
    return object;
}
