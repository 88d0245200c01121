// What the compiler expects of a C runtime, for the build of the library in
// the MSVC ABI without one (clang-cl /Zl, lld-link /nodefaultlib): the DLL's
// entry point, and the few functions that compiled code may call by itself.
// A build with a runtime (cl, MinGW) leaves this file out.
#include "Kernel32Calls.h"
#include "Win32Parts.h"

extern "C" {

// Nothing to set up: the library's globals are all constant-initialised.
int __stdcall halvexMessage5Entry(void* /*module*/, unsigned long /*reason*/, void* /*reserved*/) { return 1; }

// Emitted for a virtual call of a pure function, which the library never
// makes: end the process as the runtime would, not return into nothing.
int __cdecl _purecall() {
    constexpr kernel32::Dword kPureCallCode = 0xC0000025;  // STATUS_NONCONTINUABLE_EXCEPTION
    ::RaiseException(kPureCallCode, kernel32::kExceptionNoncontinuable, 0, nullptr);
    return 0;
}

// The compiler may turn a loop or a zeroed struct into these calls; the
// volatile stores keep it from turning these loops into calls of themselves.
void* __cdecl memset(void* target, int value, kernel32::Size bytes) {
    volatile unsigned char* at = static_cast<unsigned char*>(target);
    for (kernel32::Size i = 0; i < bytes; ++i) {
        at[i] = static_cast<unsigned char>(value);
    }
    return target;
}
void* __cdecl memcpy(void* target, const void* source, kernel32::Size bytes) {
    volatile unsigned char* to = static_cast<unsigned char*>(target);
    const unsigned char* from = static_cast<const unsigned char*>(source);
    for (kernel32::Size i = 0; i < bytes; ++i) {
        to[i] = from[i];
    }
    return target;
}

}  // extern "C"

// The deleting destructor of a class with a virtual destructor names these;
// the library never deletes with them, its objects live on the process heap.
void operator delete(void* memory) noexcept { ormik::halvex::api5::freeMemory(memory); }
void operator delete(void* memory, kernel32::Size) noexcept { ormik::halvex::api5::freeMemory(memory); }
