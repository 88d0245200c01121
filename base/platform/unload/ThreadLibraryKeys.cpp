// The per-thread keys that the runtime linked into this DLL asks of the
// thread library (the C++ runtime keeps each thread's exception state under
// one, from the first exception on). The thread library keeps its keys'
// values in its own record of the thread, which it makes for any thread
// that uses one, with an event, a copy of the thread handle and a TLS slot,
// and gives back only when the thread ends while the DLL is still loaded.
//
// The link sends the key calls here (--wrap). Each key is a fiber-local
// storage slot of the system, whose callback runs the key's destructor when
// a thread ends; releaseThreadLibraryKeys frees the slots at unload, which
// runs the destructors for the threads still alive and leaves no callback
// behind in a DLL that is gone.
#include "platform/unload/ThreadLibraryKeys.h"

#include <windows.h>

#include <cerrno>
#include <utility>

namespace {

using Destructor = void (*)(void*);

struct KeySlot {
    DWORD index = FLS_OUT_OF_INDEXES;
    Destructor destructor = nullptr;
    // The system calls the callback for every value when a slot is freed;
    // pthread_key_delete must not run the destructors, the release at unload must.
    volatile bool runDestructors = true;
};

// The runtime makes one key; a few more leave room.
constexpr unsigned kKeySlots = 8;
KeySlot slots[kKeySlots];
SRWLOCK slotsLock = SRWLOCK_INIT;

// One callback for each slot: the system's callback takes no context, and
// is called with the system's calling convention, not the runtime's.
template <unsigned Slot>
void WINAPI runDestructor(void* value) {
    const KeySlot& slot = slots[Slot];
    if (value != nullptr && slot.runDestructors && slot.destructor != nullptr) {
        slot.destructor(value);
    }
}

template <unsigned... Slots>
constexpr PFLS_CALLBACK_FUNCTION callbackOf(unsigned slot, std::integer_sequence<unsigned, Slots...>) {
    constexpr PFLS_CALLBACK_FUNCTION callbacks[] = {&runDestructor<Slots>...};
    return callbacks[slot];
}

// Keys are slot numbers plus one, so that no key is 0.
KeySlot* slotOf(unsigned key) { return key != 0 && key <= kKeySlots ? &slots[key - 1] : nullptr; }

}  // namespace

extern "C" int __wrap_pthread_key_create(unsigned* key, Destructor destructor) {
    ::AcquireSRWLockExclusive(&slotsLock);
    for (unsigned i = 0; i < kKeySlots; ++i) {
        if (slots[i].index != FLS_OUT_OF_INDEXES) {
            continue;
        }
        slots[i].destructor = destructor;
        slots[i].runDestructors = true;
        slots[i].index = ::FlsAlloc(callbackOf(i, std::make_integer_sequence<unsigned, kKeySlots>()));
        const bool made = slots[i].index != FLS_OUT_OF_INDEXES;
        ::ReleaseSRWLockExclusive(&slotsLock);
        if (!made) {
            return EAGAIN;
        }
        *key = i + 1;
        return 0;
    }
    ::ReleaseSRWLockExclusive(&slotsLock);
    return EAGAIN;
}

extern "C" int __wrap_pthread_key_delete(unsigned key) {
    KeySlot* slot = slotOf(key);
    if (slot == nullptr) {
        return EINVAL;
    }
    ::AcquireSRWLockExclusive(&slotsLock);
    if (slot->index == FLS_OUT_OF_INDEXES) {
        ::ReleaseSRWLockExclusive(&slotsLock);
        return EINVAL;
    }
    slot->runDestructors = false;
    ::FlsFree(slot->index);
    slot->index = FLS_OUT_OF_INDEXES;
    ::ReleaseSRWLockExclusive(&slotsLock);
    return 0;
}

extern "C" void* __wrap_pthread_getspecific(unsigned key) {
    const KeySlot* slot = slotOf(key);
    if (slot == nullptr || slot->index == FLS_OUT_OF_INDEXES) {
        return nullptr;
    }
    // A look-up must not change what the host's thread reads from GetLastError.
    const DWORD lastError = ::GetLastError();
    void* value = ::FlsGetValue(slot->index);
    ::SetLastError(lastError);
    return value;
}

extern "C" int __wrap_pthread_setspecific(unsigned key, const void* value) {
    const KeySlot* slot = slotOf(key);
    if (slot == nullptr || slot->index == FLS_OUT_OF_INDEXES) {
        return EINVAL;
    }
    return ::FlsSetValue(slot->index, const_cast<void*>(value)) ? 0 : ENOMEM;
}

namespace platform::unload {

void releaseThreadLibraryKeys() noexcept {
    ::AcquireSRWLockExclusive(&slotsLock);
    for (KeySlot& slot : slots) {
        if (slot.index != FLS_OUT_OF_INDEXES) {
            ::FlsFree(slot.index);
            slot.index = FLS_OUT_OF_INDEXES;
        }
    }
    ::ReleaseSRWLockExclusive(&slotsLock);
}

}  // namespace platform::unload
