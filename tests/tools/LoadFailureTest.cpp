/*
 * Checks, on made-up data, how a failed library load is explained to the user. Small byte images
 * built in memory go through the reader of the machine field, and hand-filled library descriptions
 * plus an error code go through the function that words the reasons. The two tests share only the
 * constants, and no file is opened or library loaded.
 */
#include "LoadFailure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using halvex_tool::LibraryFile;

constexpr unsigned long kNotFound = 126;
constexpr unsigned long kBadFormat = 193;
constexpr unsigned long kProcedureNotFound = 127;
constexpr std::uint16_t kX64 = 0x8664;

// A PE image's first bytes: the DOS header pointing at "PE\0\0" and the machine.
std::vector<unsigned char> imageOf(std::uint16_t machine) {
    // 0x86 bytes, so the machine field's high byte at 0x85 is the last one. The header offset and
    // the machine are little-endian: 0x8664 is stored as 0x64, then 0x86.
    std::vector<unsigned char> bytes(0x80 + 6, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3C] = 0x80;
    bytes[0x80] = 'P';
    bytes[0x81] = 'E';
    bytes[0x84] = static_cast<unsigned char>(machine & 0xFF);
    bytes[0x85] = static_cast<unsigned char>(machine >> 8);
    return bytes;
}

TEST(LoadFailure, TheMachineIsReadFromAPeImageAndNothingElse) {
    EXPECT_EQ(halvex_tool::imageMachine(imageOf(halvex_tool::kMachineI386)), halvex_tool::kMachineI386);
    EXPECT_EQ(halvex_tool::imageMachine(imageOf(kX64)), kX64);
    std::vector<unsigned char> pastTheEnd = imageOf(kX64);
    // Offset 0xF0 (240) lies beyond the 134-byte image, so the signature can't be read there.
    pastTheEnd[0x3C] = 0xF0;
    std::vector<unsigned char> noSignature = imageOf(kX64);
    noSignature[0x80] = 'N';
    for (const auto& bytes : {std::vector<unsigned char>(), std::vector<unsigned char>{'M', 'Z'}, pastTheEnd,
                              noSignature, std::vector<unsigned char>(0x100, 'M')}) {
        EXPECT_EQ(halvex_tool::imageMachine(bytes), 0);
    }
}

TEST(LoadFailure, EachLibraryIsNamedForWhatIsWrongWithIt) {
    const LibraryFile dll{L"HalvexEventDispatcher.dll", true, halvex_tool::kMachineI386};
    // Machine 0 goes with an absent file; it is also what imageMachine returns for bytes it can't
    // accept.
    const LibraryFile missing{L"HalvexMessage5.dll", false, 0};
    const LibraryFile wide{L"HalvexMessage5.dll", true, kX64};
    const LibraryFile fine{L"HalvexMessage5.dll", true, halvex_tool::kMachineI386};
    struct Case {
        const char* what;
        unsigned long error;
        std::vector<LibraryFile> libraries;
        std::vector<std::wstring> reasons;
    };
    const std::wstring folder = L"C:\\kit\\bin\\";
    const std::wstring missingLine =
        L"HalvexEventDispatcher.dll, or HalvexMessage5.dll that it needs, is missing from C:\\kit\\bin\\";
    const std::wstring wideLine =
        L"C:\\kit\\bin\\HalvexMessage5.dll is of the wrong bitness (64-bit x64): a 32-bit x86 one is needed";
    const Case cases[] = {
        {"the library missing", kNotFound, {dll, missing}, {missingLine}},
        // Wine says 126 for a library of the other bitness, Windows 193: the file is there either way.
        {"a 64-bit library under Wine", kNotFound, {dll, wide}, {wideLine}},
        {"a 64-bit library on Windows", kBadFormat, {dll, wide}, {wideLine}},
        {"both here and 32-bit: what they need is missing", kNotFound, {dll, fine}, {missingLine}},
        {"a missing name is no file's fault", kProcedureNotFound, {dll, wide}, {}},
    };
    for (const Case& c : cases) {
        // Whole lists are compared, so an extra, absent or reordered reason fails the row too.
        EXPECT_EQ(halvex_tool::loadFailureReasons(folder, c.error, c.libraries), c.reasons) << c.what;
    }
}

}  // namespace
