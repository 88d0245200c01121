/* What clang-cl's defaults ask of the MSVC C runtime (libcmt.lib) for a C
 * host that calls no runtime function: the console start-up, and the
 * security cookie of /GS. This machine has no MSVC runtime; this stand-in
 * lets the README's clang-cl line link here as written. */
#pragma comment(lib, "kernel32.lib")

__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

int main(void);

/* STATUS_STACK_BUFFER_OVERRUN, as the runtime ends a process whose cookie was overwritten. */
#define STACK_BUFFER_OVERRUN 0xC0000409u

unsigned int __security_cookie = 0xBB40E64Eu;

void __fastcall __security_check_cookie(unsigned int cookie) {
    if (cookie != __security_cookie) {
        ExitProcess(STACK_BUFFER_OVERRUN);
    }
}

void __cdecl mainCRTStartup(void) {
    ExitProcess((unsigned int)main());
}
