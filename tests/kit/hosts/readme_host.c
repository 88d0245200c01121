/* The one-file host that the kit's README builds, by hand with MinGW and
 * with clang-cl: it writes through kernel32 alone, so that it needs nothing
 * of a C runtime beyond its start-up. */
#include "HostChecks.c"

__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* bytes, unsigned long count,
                                              unsigned long* written, void* overlapped);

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

int main(void) {
    return runHostChecks(writeLine) == 0 ? 0 : 1;
}
