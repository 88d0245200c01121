/*
 * Explains a failed DLL load from the system's error code and the machine type in each library's
 * PE header. imageMachine takes that type from a file's bytes, with 0 for anything that is no
 * image, and loadFailureReasons compares such values with kMachineI386. Libraries of another
 * machine come first; a missing one is blamed only when there are none and the error is 126.
 */
#include "LoadFailure.h"

namespace halvex_tool {

namespace {

// The DOS header's offset of the PE header, and what precedes the machine field.
constexpr std::size_t kPeHeaderOffsetField = 0x3C;
constexpr unsigned char kPeSignature[] = {'P', 'E', 0, 0};
// ERROR_MOD_NOT_FOUND and ERROR_BAD_EXE_FORMAT.
constexpr unsigned long kModuleNotFound = 126;
constexpr unsigned long kBadImageFormat = 193;

std::uint32_t readLittleEndian(const std::vector<unsigned char>& bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    // Goes from the last byte down, so the highest ends up on top: 64 86 gives 0x86, then 0x8664.
    // The caller checks the bounds.
    for (std::size_t i = size; i > 0; --i) {
        value = value << 8 | bytes[at + i - 1];
    }
    return value;
}

std::wstring machineName(std::uint16_t machine) {
    switch (machine) {
    case 0x8664: return L"64-bit x64";
    case 0xAA64: return L"64-bit ARM64";
    case 0x01C4: return L"32-bit ARM";
    case 0: return L"no Windows image at all";
    default: return L"another machine";
    }
}

}  // namespace

std::uint16_t imageMachine(const std::vector<unsigned char>& bytes) {
    if (bytes.size() < kPeHeaderOffsetField + 4 || bytes[0] != 'M' || bytes[1] != 'Z') {
        return 0;
    }
    const std::size_t pe = readLittleEndian(bytes, kPeHeaderOffsetField, 4);
    // The order matters: once pe is known to be within the file, the unsigned subtraction can't
    // wrap. Six bytes must remain, four of signature and two of machine.
    if (pe > bytes.size() || bytes.size() - pe < sizeof kPeSignature + 2) {
        return 0;
    }
    for (std::size_t i = 0; i < sizeof kPeSignature; ++i) {
        if (bytes[pe + i] != kPeSignature[i]) {
            return 0;
        }
    }
    return static_cast<std::uint16_t>(readLittleEndian(bytes, pe + sizeof kPeSignature, 2));
}

std::vector<std::wstring> loadFailureReasons(const std::wstring& folder, unsigned long error,
                                             const std::vector<LibraryFile>& libraries) {
    std::vector<std::wstring> reasons;
    if (error != kModuleNotFound && error != kBadImageFormat) {
        return reasons;
    }
    for (const LibraryFile& library : libraries) {
        // An absent library has machine 0 by default, so without the test of present it would be
        // reported as one of the wrong bitness.
        if (library.present && library.machine != kMachineI386) {
            reasons.push_back(folder + library.name + L" is of the wrong bitness (" + machineName(library.machine) +
                              L"): a 32-bit x86 one is needed");
        }
    }
    if (reasons.empty() && error == kModuleNotFound) {
        std::wstring names;
        for (const LibraryFile& library : libraries) {
            names += (names.empty() ? L"" : L", or ") + library.name;
        }
        reasons.push_back(names + L" that it needs, is missing from " + folder);
    }
    return reasons;
}

}  // namespace halvex_tool
