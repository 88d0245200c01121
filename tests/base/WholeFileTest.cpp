// The whole-file reader: all of a file that another handle still writes, and
// nothing at all, reported, when there is no file.
#include "ScopedTempFolder.h"
#include "platform/UniqueHandle.h"
#include "platform/WholeFile.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

TEST(WholeFile, ReadsAFileAnotherHandleHoldsOpenForWriting) {
    testing_support::ScopedTempFolder temp;
    const std::wstring path = temp.file(L"shared.log");
    // The shared log is held this way by every writer; a reader must still get in.
    platform::UniqueHandle writer(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer.valid());
    // More than one read block, and not a multiple of it.
    Bytes written(200 * 1024 + 7);
    for (std::size_t i = 0; i < written.size(); ++i) {
        written[i] = static_cast<unsigned char>(i * 7);
    }
    DWORD count = 0;
    ASSERT_TRUE(::WriteFile(writer.get(), written.data(), static_cast<DWORD>(written.size()), &count, nullptr));

    Bytes read = {1, 2, 3};
    ASSERT_TRUE(platform::readWholeFile(path, read));
    EXPECT_EQ(read, written);
}

TEST(WholeFile, EmptyAndMissingFilesAreToldApart) {
    testing_support::ScopedTempFolder temp;
    const std::wstring empty = temp.file(L"empty.log");
    platform::UniqueHandle(::CreateFileW(empty.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));

    Bytes bytes = {1};
    EXPECT_TRUE(platform::readWholeFile(empty, bytes));
    EXPECT_TRUE(bytes.empty());
    bytes = {1};
    EXPECT_FALSE(platform::readWholeFile(temp.file(L"missing.log"), bytes));
    EXPECT_TRUE(bytes.empty());
}

}  // namespace
