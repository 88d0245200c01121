#pragma once

#include <windows.h>

#include <cstdlib>
#include <exception>
#include <new>

namespace platform {

// One process-wide object of type T: built by the first caller of get()
// under the system's one-time initialisation (concurrent first callers wait
// for it), destroyed when the module is unloaded or the process exits.
//
// Not a function-local static: with MinGW's runtime, the compiler's
// thread-safe guard for those takes a lock and a condition from the thread
// library that nothing frees, so a host that loads and frees the DLL again
// and again would lose them every time. The one-time initialisation of the
// system keeps no kernel object and needs no clean-up.
//
// Destruction is registered with atexit right after construction, as the
// guard would have done: an object whose construction gets another one
// (the logger gets the registry) is destroyed before it.
template <typename T>
class ProcessWide {
public:
    // Never null; throws what the construction threw, and the next call tries again.
    static T* get() {
        Attempt attempt;
        if (!::InitOnceExecuteOnce(&once_, &construct, &attempt, nullptr)) {
            if (attempt.failure) {
                std::rethrow_exception(attempt.failure);
            }
            throw std::bad_alloc();
        }
        return object_;
    }

private:
    struct Attempt {
        std::exception_ptr failure;
    };

    // No exception may leave through the system's own frames.
    static BOOL CALLBACK construct(PINIT_ONCE, PVOID context, PVOID*) noexcept {
        try {
            object_ = new (static_cast<void*>(storage_)) T();
        } catch (...) {
            static_cast<Attempt*>(context)->failure = std::current_exception();
            return FALSE;
        }
        // Should even this fail for want of memory, the object stays, as the
        // guard's object would: nothing else may destroy it.
        std::atexit(&destroy);
        return TRUE;
    }

    static void destroy() {
        T* object = object_;
        object_ = nullptr;
        object->~T();
    }

    static inline INIT_ONCE once_ = INIT_ONCE_STATIC_INIT;
    static inline T* object_ = nullptr;
    alignas(T) static inline unsigned char storage_[sizeof(T)];
};

}  // namespace platform
