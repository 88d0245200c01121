#pragma once

// The few kernel32 calls of the stand-in library, declared here rather than
// taken from <windows.h>: the library is built in the MSVC ABI by a compiler
// that has no Windows SDK here, and in the GNU ABI by mingw-w64, from the same
// sources. Each name is the Win32 function of the same name with the same
// parameters (stdcall, so the parameter sizes must match for the @N names).
// Never include <windows.h> in a file that includes this.

namespace kernel32 {

using Handle = void*;
using Dword = unsigned long;
using Bool = int;
using Size = decltype(sizeof(0));

// OVERLAPPED, for a write with a bounded wait.
struct Overlapped {
    Size internal;
    Size internalHigh;
    Dword offset;
    Dword offsetHigh;
    Handle event;
};

// SRWLOCK: all zero is an unlocked lock, so a lock needs no set-up call.
struct SrwLock {
    void* state;
};

inline Handle invalidHandle() { return reinterpret_cast<Handle>(static_cast<Size>(-1)); }
constexpr Dword kGenericWrite = 0x40000000;
constexpr Dword kOpenExisting = 3;
constexpr Dword kFlagOverlapped = 0x40000000;
// SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION: the pipe's server may
// identify the caller but never act as it.
constexpr Dword kIdentifyOnly = 0x00100000 | 0x00010000;
constexpr Dword kErrorIoPending = 997;
constexpr Dword kWaitObject0 = 0;
constexpr Dword kExceptionNoncontinuable = 1;

}  // namespace kernel32

extern "C" {
__declspec(dllimport) kernel32::Handle __stdcall CreateFileW(const wchar_t* name, kernel32::Dword access,
                                                            kernel32::Dword share, void* security,
                                                            kernel32::Dword disposition, kernel32::Dword flags,
                                                            kernel32::Handle templateFile);
__declspec(dllimport) kernel32::Bool __stdcall WriteFile(kernel32::Handle file, const void* buffer,
                                                         kernel32::Dword size, kernel32::Dword* written,
                                                         kernel32::Overlapped* overlapped);
__declspec(dllimport) kernel32::Bool __stdcall GetOverlappedResult(kernel32::Handle file,
                                                                   kernel32::Overlapped* overlapped,
                                                                   kernel32::Dword* transferred, kernel32::Bool wait);
__declspec(dllimport) kernel32::Bool __stdcall CancelIo(kernel32::Handle file);
__declspec(dllimport) kernel32::Dword __stdcall WaitForSingleObject(kernel32::Handle object,
                                                                    kernel32::Dword milliseconds);
__declspec(dllimport) kernel32::Handle __stdcall CreateEventW(void* security, kernel32::Bool manualReset,
                                                             kernel32::Bool initialState, const wchar_t* name);
__declspec(dllimport) kernel32::Bool __stdcall ResetEvent(kernel32::Handle event);
__declspec(dllimport) kernel32::Bool __stdcall CloseHandle(kernel32::Handle object);
__declspec(dllimport) kernel32::Dword __stdcall GetLastError();
__declspec(dllimport) kernel32::Handle __stdcall GetProcessHeap();
__declspec(dllimport) void* __stdcall HeapAlloc(kernel32::Handle heap, kernel32::Dword flags, kernel32::Size bytes);
__declspec(dllimport) kernel32::Bool __stdcall HeapFree(kernel32::Handle heap, kernel32::Dword flags, void* memory);
__declspec(dllimport) void __stdcall AcquireSRWLockExclusive(kernel32::SrwLock* lock);
__declspec(dllimport) void __stdcall ReleaseSRWLockExclusive(kernel32::SrwLock* lock);
__declspec(dllimport) kernel32::Dword __stdcall GetEnvironmentVariableW(const wchar_t* name, wchar_t* buffer,
                                                                        kernel32::Dword size);
__declspec(dllimport) void __stdcall RaiseException(kernel32::Dword code, kernel32::Dword flags,
                                                    kernel32::Dword argumentCount, const kernel32::Size* arguments);
}
