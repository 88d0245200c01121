/* A host built for the MSVC ABI (clang-cl, lld-link) with no C runtime: the
 * machine has no MSVC runtime libraries, and the kit must not need them. */
#include "HostChecks.h"

/* The three kernel32 calls this host makes, declared as the system does. */
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* bytes, unsigned long count,
                                              unsigned long* written, void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

#define STD_OUTPUT ((unsigned long)-11)

static void writeLine(const char* line) {
    unsigned long length = 0;
    unsigned long written = 0;
    void* out = GetStdHandle(STD_OUTPUT);
    while (line[length] != '\0') {
        ++length;
    }
    WriteFile(out, line, length, &written, 0);
    WriteFile(out, "\r\n", 2, &written, 0);
}

void __cdecl hostEntry(void) {
    ExitProcess(runHostChecks(writeLine) == 0 ? 0u : 1u);
}
