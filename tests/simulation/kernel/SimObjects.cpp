/*
 * Keeps the named mutexes and events of the simulated processes. A handle leads to a name in
 * handles_, and the name to its object in objects_; an object whose handle count falls to zero
 * stays in the map but counts as gone, and the next creation resets it. Ownership belongs to
 * threads, and a dead owner is noticed when ownerGone looks at the mutex. ProcessObjects and
 * SimMutexWaiter stand in front and add the world's step, which the process's handle closes do
 * without.
 */
#include "kernel/SimObjects.h"

#include <algorithm>
#include <cwctype>

namespace sim {

// Names that differ only in case meet in one object.
std::wstring SimObjects::lower(const std::wstring& name) {
    std::wstring key = name;
    std::transform(key.begin(), key.end(), key.begin(), [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
    return key;
}

HANDLE SimObjects::newHandle(int process, const std::wstring& key) {
    const std::uintptr_t value = nextHandle_;
    nextHandle_ += 4;
    handles_[value] = Handle{key, process};
    // Must rise with each entry of handles_, since closeHandle and processEnded lower it for each
    // one they erase.
    ++objects_[key].handles;
    return reinterpret_cast<HANDLE>(value);
}

HANDLE SimObjects::createMutex(int process, const wchar_t* name) {
    const std::wstring key = lower(name);
    if (restricted_.count(key) != 0) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const auto found = objects_.find(key);
    if (found != objects_.end() && found->second.handles > 0) {
        if (!found->second.isMutex) {
            ::SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        // The handle is made before the last error is set, so that nothing done in making it can
        // change what the caller reads.
        HANDLE handle = newHandle(process, key);
        ::SetLastError(ERROR_ALREADY_EXISTS);
        return handle;
    }
    Object& object = objects_[key];
    // The entry may be left from an object whose handles were all closed; the reset keeps its old
    // state out of the new mutex.
    object = Object{};
    object.isMutex = true;
    HANDLE handle = newHandle(process, key);
    ::SetLastError(ERROR_SUCCESS);
    return handle;
}

HANDLE SimObjects::openMutex(int process, const wchar_t* name) {
    const std::wstring key = lower(name);
    const auto found = objects_.find(key);
    if (found == objects_.end() || found->second.handles == 0) {
        if (restricted_.count(key) != 0) {
            // Made by the other account: it is there for us to open.
            Object& object = objects_[key];
            object = Object{};
            object.isMutex = true;
            // This count has no entry in handles_, so closing our handles cannot bring it to zero:
            // our open makes it 2 and our close 1, and the mutex lives on.
            object.handles = 1;  // the other account's own handle
            return newHandle(process, key);
        }
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (!found->second.isMutex) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return newHandle(process, key);
}

HANDLE SimObjects::createEvent(int process, const wchar_t* name) {
    const std::wstring key = lower(name);
    if (restricted_.count(key) != 0) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const auto found = objects_.find(key);
    if (found != objects_.end() && found->second.handles > 0) {
        // Mutexes and events share one set of names, so a live mutex of this name refuses the
        // event.
        if (found->second.isMutex) {
            ::SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        HANDLE handle = newHandle(process, key);
        ::SetLastError(ERROR_ALREADY_EXISTS);
        return handle;
    }
    objects_[key] = Object{};
    HANDLE handle = newHandle(process, key);
    ::SetLastError(ERROR_SUCCESS);
    return handle;
}

BOOL SimObjects::closeHandle(HANDLE handle) {
    const auto found = handles_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == handles_.end()) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    Object& object = objects_[found->second.name];
    // Only the count changes: closing a handle does not release a mutex the thread owns.
    --object.handles;
    handles_.erase(found);
    return TRUE;
}

// Gives null both for an unknown handle and for an event's, so callers answer the two alike.
SimObjects::Object* SimObjects::mutexOf(HANDLE handle) {
    const auto found = handles_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == handles_.end()) {
        return nullptr;
    }
    Object& object = objects_[found->second.name];
    return object.isMutex ? &object : nullptr;
}

// Frees a mutex whose owning thread has died and marks it abandoned for the next taker. It has to
// run before the owner field is relied on, as the field alone does not show the death.
void SimObjects::ownerGone(Object& mutex) {
    if (mutex.owner >= 0 && !world_.threadAlive(mutex.owner)) {
        mutex.owner = -1;
        mutex.recursion = 0;
        mutex.abandoned = true;
    }
}

BOOL SimObjects::releaseMutex(HANDLE handle) {
    Object* mutex = mutexOf(handle);
    if (mutex == nullptr || mutex->owner != world_.currentThread()) {
        ::SetLastError(mutex == nullptr ? ERROR_INVALID_HANDLE : ERROR_NOT_OWNER);
        return FALSE;
    }
    // A mutex taken twice needs two releases; the first only lowers the count to 1. The hold is
    // timed from its first taking, so one taken at tick 100 and freed at 250 lasts 150 ms.
    if (--mutex->recursion == 0) {
        longestHoldMs_ = std::max(longestHoldMs_, world_.tickMs() - mutex->ownedSinceMs);
        mutex->owner = -1;
    }
    return TRUE;
}

DWORD SimObjects::waitMutex(HANDLE handle, unsigned long timeoutMs) {
    Object* mutex = mutexOf(handle);
    if (mutex == nullptr) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    const int self = world_.currentThread();
    // Begins a new hold, with its own start time and work count. The abandoned mark is cleared
    // here, so only the first taker after a death gets WAIT_ABANDONED; it owns the mutex all the
    // same.
    auto take = [this, mutex, self]() {
        const bool abandoned = mutex->abandoned;
        mutex->abandoned = false;
        mutex->owner = self;
        mutex->recursion = 1;
        mutex->ownedSinceMs = world_.tickMs();
        mutex->work = 0;
        return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
    };
    ownerGone(*mutex);
    // Taking it again neither blocks nor restarts the hold's time and work.
    if (mutex->owner == self) {
        ++mutex->recursion;
        return WAIT_OBJECT_0;
    }
    if (mutex->owner < 0) {
        return take();
    }
    if (timeoutMs == 0) {
        return WAIT_TIMEOUT;
    }
    // The condition calls ownerGone itself, so an owner that dies during the wait also frees the
    // mutex. The captured pointer is used across the wait, so the entry in objects_ must not be
    // erased or moved meanwhile.
    const bool woken = world_.blockUntil(
        [this, mutex]() {
            ownerGone(*mutex);
            return mutex->owner < 0;
        },
        world_.tickMs() + timeoutMs);
    return woken ? take() : WAIT_TIMEOUT;
}

// The world must already count the process's threads as dead, or ownerGone leaves their mutexes
// owned until a later wait looks again.
void SimObjects::processEnded(int process) {
    for (auto& [name, object] : objects_) {
        if (object.isMutex) {
            ownerGone(object);
        }
    }
    for (auto it = handles_.begin(); it != handles_.end();) {
        if (it->second.process == process) {
            --objects_[it->second.name].handles;
            // erase returns the next entry, so the iterator is advanced only in the other branch.
            it = handles_.erase(it);
        } else {
            ++it;
        }
    }
}

void SimObjects::addWork(int thread, std::uint64_t bytes) {
    for (auto& entry : objects_) {
        Object& object = entry.second;
        if (object.isMutex && object.owner == thread) {
            // The bytes are charged to each mutex the thread owns. The maximum is updated at once,
            // so a hold that is never released counts too: two additions of 4096 in one hold give
            // 8192.
            object.work += bytes;
            mostWork_ = std::max(mostWork_, object.work);
        }
    }
}

bool SimObjects::ownsAMutex(int thread) const {
    return std::any_of(objects_.begin(), objects_.end(),
                       [thread](const auto& entry) { return entry.second.isMutex && entry.second.owner == thread; });
}

bool ProcessObjects::dead() {
    if (!world_.alive(process_)) {
        ::SetLastError(ERROR_INVALID_HANDLE);
        return true;
    }
    return false;
}

HANDLE ProcessObjects::createMutex(const wchar_t* name) {
    // The step comes before dead() is asked, so a process that ended during it creates nothing.
    world_.step();
    return dead() ? nullptr : objects_.createMutex(process_, name);
}

HANDLE ProcessObjects::openMutex(const wchar_t* name) {
    world_.step();
    return dead() ? nullptr : objects_.openMutex(process_, name);
}

BOOL ProcessObjects::releaseMutex(HANDLE mutex) {
    world_.step();
    return dead() ? FALSE : objects_.releaseMutex(mutex);
}

HANDLE ProcessObjects::createEvent(const wchar_t* name) {
    world_.step();
    return dead() ? nullptr : objects_.createEvent(process_, name);
}

BOOL ProcessObjects::closeHandle(HANDLE handle) { return dead() ? FALSE : objects_.closeHandle(handle); }

DWORD SimMutexWaiter::wait(HANDLE object, unsigned long timeoutMs) const {
    world_.step();
    return objects_.waitMutex(object, timeoutMs);
}

}  // namespace sim
