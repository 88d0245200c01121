/*
 * Provides the heap memory and small text helpers that the library uses in place of a C runtime;
 * whatever allocateZeroed or copyText returns goes back through freeMemory.
 */
#include "Win32Parts.h"

namespace ormik::halvex::api5 {
namespace {

constexpr kernel32::Dword kHeapZeroMemory = 0x00000008;

}  // namespace

void* allocateZeroed(kernel32::Size bytes) { return ::HeapAlloc(::GetProcessHeap(), kHeapZeroMemory, bytes); }

void freeMemory(void* memory) {
    if (memory != nullptr) {
        ::HeapFree(::GetProcessHeap(), 0, memory);
    }
}

// Text must not be null here; copyText tests for that before it calls.
kernel32::Size textLength(const char* text) {
    kernel32::Size length = 0;
    while (text[length] != '\0') {
        ++length;
    }
    return length;
}

void copyBytes(char* target, const char* source, kernel32::Size bytes) {
    for (kernel32::Size i = 0; i < bytes; ++i) {
        target[i] = source[i];
    }
}

char* copyText(const char* text) {
    const kernel32::Size length = text != nullptr ? textLength(text) : 0;
    // Zeroed, so the copy is terminated.
    char* copy = static_cast<char*>(allocateZeroed(length + 1));
    // For a null or empty text the single zeroed byte is already the whole copy.
    if (copy != nullptr && length != 0) {
        copyBytes(copy, text, length);
    }
    return copy;
}

}  // namespace ormik::halvex::api5
