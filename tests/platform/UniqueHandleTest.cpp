// The handle owner's promise to its callers: what a failed open said is still
// there to read after the owner closed the handle it held before.
#include "platform/UniqueHandle.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

HANDLE openMissingFile() {
    return ::CreateFileW(L"C:\\halvex-no-such-folder\\no-such-file.log", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(UniqueHandle, ResetToAFailedOpenKeepsThatOpensError) {
    platform::UniqueHandle handle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(handle.valid());
    handle.reset(openMissingFile());
    EXPECT_FALSE(handle.valid());
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

// A handle its owner no longer holds (closed behind its back): closing it
// fails, and that failure must not stand in for the open's.
TEST(UniqueHandle, AFailingCloseDoesNotReplaceTheErrorOfTheOpen) {
    HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    platform::UniqueHandle handle(event);
    ::CloseHandle(event);
    handle.reset(openMissingFile());
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
