/*
 * Loads a DLL, makes it log, frees it and loads it again within one process, to show that the log
 * file is held exactly while the library is loaded. Renaming the log is the probe: it has to fail
 * while the DLL has the file open and succeed once the DLL is freed. Each rename also clears the
 * way for the next load to start a new file. The temporary folder is declared before the library,
 * so it is destroyed after it.
 */
#include "ChildProcess.h"
#include "FileContents.h"
#include "LoadedLibrary.h"
#include "ScopedTempFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

using ProbeLog = void(__cdecl*)(const char*, const char*);

using testing_support::LoadedLibrary;

TEST(DllLifetime, FreeingTheLibraryClosesTheLogAndLoadingAgainReopensIt) {
    testing_support::ScopedTempFolder temp;
    const std::wstring log = temp.file(L"Trelm.log");
    const std::wstring dll = testing_support::programFolder() + L"logging_probe.dll";
    {
        // The enclosing block frees the library at its closing brace, ahead of the rename that has
        // to succeed.
        LoadedLibrary library(dll);
        ASSERT_NE(library.get(), nullptr);
        EXPECT_FALSE(testing_support::fileExists(log));  // loading runs nothing
        auto probe = library.function<ProbeLog>("probeLog");
        ASSERT_NE(probe, nullptr);
        probe("first", "one");
        EXPECT_FALSE(::MoveFileW(log.c_str(), temp.file(L"moved.log").c_str()));  // open while loaded
    }
    ASSERT_TRUE(::MoveFileW(log.c_str(), temp.file(L"first.log").c_str()));
    EXPECT_EQ(testing_support::logLines(temp.file(L"first.log")).size(), 3u);

    LoadedLibrary again(dll);
    auto probe = again.function<ProbeLog>("probeLog");
    ASSERT_NE(probe, nullptr);
    probe("second", "two");
    // Freed by hand, since the destructor would run only after the bytes are read.
    again.free();
    const auto bytes = testing_support::readBytes(log);
    ASSERT_GE(bytes.size(), 2u);
    // FF FE is the UTF-16 little-endian byte order mark. The first log was moved away, so the
    // second load has to write the mark anew.
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    const auto lines = testing_support::logLines(bytes);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[2].find(L"| QEL | second | second |  |  | "), std::wstring::npos);
    EXPECT_EQ(lines[2].substr(lines[2].size() - 3), L"two");
}

}  // namespace

namespace {

using SignoutFunction = bool(__cdecl*)(const char*, const char*);

TEST(DllLifetime, ProductClosesItsLogWhenFreedAndReopensItWhenLoadedAgain) {
    testing_support::ScopedTempFolder temp;
    const std::wstring log = temp.file(L"Trelm.log");
    const std::wstring dll = testing_support::programFolder() + L"HalvexEventDispatcher.dll";
    // Each round needs its own target name, because MoveFileW fails when the target exists.
    for (const wchar_t* aside : {L"first.log", L"second.log"}) {
        LoadedLibrary library(dll);
        ASSERT_NE(library.get(), nullptr);
        auto signout = library.function<SignoutFunction>("broadcastHalvexEventForSignout");
        ASSERT_NE(signout, nullptr);
        // Without a status the call logs and returns at once, broker or not.
        EXPECT_FALSE(signout(nullptr, nullptr));
        EXPECT_FALSE(::MoveFileW(log.c_str(), temp.file(L"held.log").c_str()));
        library.free();
        ASSERT_TRUE(::MoveFileW(log.c_str(), temp.file(aside).c_str()));
        const auto lines = testing_support::logLines(temp.file(aside));
        // The refused call's ERROR record is the third line in both rounds, so the second load
        // repeats the two opening lines.
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_NE(lines[2].find(L"[ERROR]"), std::wstring::npos);
    }
}

}  // namespace
