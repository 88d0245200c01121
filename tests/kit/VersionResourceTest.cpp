// The DLL's version resource, read back the way Explorer and installers read
// it, says the same version as the log's banner.
#include "ChildProcess.h"
#include "logging/LoggingConstants.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Names the file to open and is also the expected OriginalFilename, so the resource has to agree
// with the name the DLL is loaded under.
const wchar_t kDllName[] = L"HalvexEventDispatcher.dll";
// US English, Unicode: the one string table the resource carries.
const wchar_t kStringTable[] = L"\\StringFileInfo\\040904B0\\";

// Copies each char to one wchar_t by value, with no code page conversion, so the text passed in
// has to be ASCII.
std::wstring widened(const char* text) {
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

class VersionResourceTest : public ::testing::Test {
protected:
    // Loads the whole resource into block before each test. A failed ASSERT here keeps the test
    // body from running, so query can rely on a filled block.
    void SetUp() override {
        const std::wstring path = testing_support::programFolder() + kDllName;
        DWORD ignored = 0;
        const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
        ASSERT_NE(size, 0u) << "no version resource, error " << ::GetLastError();
        block.resize(size);
        ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, size, block.data()));
    }

    // The value under a sub-block, or null.
    const void* query(const std::wstring& subBlock, UINT& length) {
        // The pointer handed back lies inside block, so it stays valid just as long as block is
        // neither resized nor destroyed. The length counts characters for string values and bytes
        // for the others.
        void* value = nullptr;
        length = 0;
        if (!::VerQueryValueW(block.data(), subBlock.c_str(), &value, &length)) {
            return nullptr;
        }
        return value;
    }

    std::vector<unsigned char> block;
};

// The four parts of the banner's version, packed as the fixed information packs them.
struct PackedVersion {
    DWORD high;
    DWORD low;
};

PackedVersion bannerVersion() {
    unsigned parts[4] = {};
    EXPECT_EQ(std::swscanf(yarv::logging::kBuildVersion, L"%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]),
              4);
    return {static_cast<DWORD>(parts[0] << 16 | parts[1]), static_cast<DWORD>(parts[2] << 16 | parts[3])};
}

TEST_F(VersionResourceTest, FixedInformationCarriesTheBannersVersionForADll) {
    UINT length = 0;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(query(L"\\", length));
    ASSERT_NE(fixed, nullptr);
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    const PackedVersion expected = bannerVersion();
    EXPECT_EQ(fixed->dwFileVersionMS, expected.high);
    EXPECT_EQ(fixed->dwFileVersionLS, expected.low);
    EXPECT_EQ(fixed->dwProductVersionMS, expected.high);
    EXPECT_EQ(fixed->dwProductVersionLS, expected.low);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    // A flag bit has meaning just where the mask sets the same bit, hence the AND.
    EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "a release is neither debug nor pre-release";
}

TEST_F(VersionResourceTest, TranslationNamesTheStringTable) {
    UINT length = 0;
    const auto* translation = static_cast<const WORD*>(query(L"\\VarFileInfo\\Translation", length));
    ASSERT_NE(translation, nullptr);
    // Four bytes are exactly one pair of language and code page. 1200 is 0x04B0, so the pair
    // 0x0409, 0x04B0 spells the key 040904B0 used in kStringTable.
    ASSERT_EQ(length, 2 * sizeof(WORD));
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1200);
}

struct StringValue {
    const wchar_t* name;
    std::wstring expected;
};

TEST_F(VersionResourceTest, StringValuesNameTheFileAndTheBannersVersion) {
    const StringValue values[] = {
        {L"FileVersion", yarv::logging::kBuildVersion},
        {L"ProductVersion", yarv::logging::kBuildVersion},
        {L"OriginalFilename", kDllName},
        {L"InternalName", L"HalvexEventDispatcher"},
        {L"ProductName", L"HalvexEventDispatcher"},
        {L"FileDescription", widened(HALVEX_DESCRIPTION_TEXT)},
    };
    for (const auto& value : values) {
        SCOPED_TRACE(value.name);
        UINT length = 0;
        const auto* text = static_cast<const wchar_t*>(query(std::wstring(kStringTable) + value.name, length));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::wstring(text), value.expected);
    }
}

}  // namespace
