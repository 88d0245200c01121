/* A host that loads HalvexEventDispatcher.dll from its folder and exits with
 * LoadLibrary's error (0 when it loaded): built for 64-bit Windows, it shows
 * what such a host meets. No C runtime. */
__declspec(dllimport) void* __stdcall LoadLibraryA(const char* name);
__declspec(dllimport) unsigned long __stdcall GetLastError(void);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);

void __cdecl hostEntry(void) {
    ExitProcess(LoadLibraryA("HalvexEventDispatcher.dll") != 0 ? 0u : (unsigned int)GetLastError());
}
