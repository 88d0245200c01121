// Why HalvexEventDispatcher.dll did not load, told from what lies in the
// tool's folder: a library that is missing, or one of another machine type
// (a 64-bit HalvexMessage5.dll, say). Windows gives a 32-bit process error
// 193 for such a file, Wine passes over it and says 126 as for a missing one;
// either way the file says which it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvex_tool {

// IMAGE_FILE_MACHINE_I386: the DLL and the library it imports are 32-bit x86.
constexpr std::uint16_t kMachineI386 = 0x014C;

// What the folder holds under a library's name.
struct LibraryFile {
    std::wstring name;
    bool present = false;
    // The PE header's machine field; 0 when the file is no PE image.
    std::uint16_t machine = 0;
};

// The machine field of a PE image's bytes, 0 when they are no PE image.
std::uint16_t imageMachine(const std::vector<unsigned char>& bytes);

// The lines that say why the load failed with `error` (beyond the system's
// text of it), for the libraries the load needs, in the order they are
// loaded: each of the wrong bitness by name, else that one is missing.
std::vector<std::wstring> loadFailureReasons(const std::wstring& folder, unsigned long error,
                                             const std::vector<LibraryFile>& libraries);

}  // namespace halvex_tool
