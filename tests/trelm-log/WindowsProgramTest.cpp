// The Windows program itself: without inputs it reads the temporary folder,
// and what it writes to a file is UTF-8; its exit codes reach the caller.
#include "ChildProcess.h"
#include "ScopedTempFolder.h"
#include "StandardFixture.h"

#include "ReaderConstants.h"

#include <gtest/gtest.h>

namespace {

using namespace trelm_test;
namespace fs = std::filesystem;

// The program is given no path, so the test passes only when the folder made by ScopedTempFolder
// is the one the program finds as its temporary folder.
TEST(WindowsProgram, ReadsTheTemporaryFolderWhenNoInputIsNamed) {
    testing_support::ScopedTempFolder temp;
    writeStandardFixture(fs::path(temp.path()));
    // The output file lies in the folder that is being read; its name is not that of a log, so it
    // adds no lines.
    const std::wstring output = temp.file(L"output.txt");
    testing_support::ChildProcess program(L"trelm-log.exe", {L"--raw"}, output);
    ASSERT_TRUE(program.started());
    // The program must have ended before its output is read, or the file could still be
    // incomplete.
    EXPECT_EQ(program.wait(), trelm::kExitOk);
    EXPECT_EQ(linesOf(readFile(fs::path(output))), standardFixtureLines());
}

// The folder holds output.txt and nothing else. The message is looked for in that file, so error
// text has to arrive there just like normal output.
TEST(WindowsProgram, SaysSoWhenTheTemporaryFolderHoldsNoLog) {
    testing_support::ScopedTempFolder temp;
    const std::wstring output = temp.file(L"output.txt");
    testing_support::ChildProcess program(L"trelm-log.exe", {}, output);
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait(), trelm::kExitNoLog);
    const std::string written = readFile(fs::path(output));
    EXPECT_NE(written.find("no log in "), std::string::npos) << written;
    EXPECT_NE(written.find("(the temporary folder)"), std::string::npos) << written;
}

TEST(WindowsProgram, WritesUtf8AndReturnsItsExitCodes) {
    testing_support::ScopedTempFolder temp;
    writeStandardFixture(fs::path(temp.path()));
    // An empty output stands for a message that contains the path of the temporary folder; for
    // that case a fixed part of the text is looked for instead.
    struct Case {
        std::vector<std::wstring> arguments;
        long exitCode;
        std::string output;
    };
    const std::vector<Case> cases = {
        {{L"--raw", L"--grep", L"record 6"}, trelm::kExitOk, standardFixtureLines()[5] + "\n"},
        {{L"--bogus"}, trelm::kExitUsage, "trelm-log: '--bogus' is not an option (see --help)\n"},
        {{temp.file(L"absent")}, trelm::kExitNotFound, ""},
    };
    for (const auto& c : cases) {
        // Every round uses the same file, and the second compares it as a whole, so the program's
        // output has to replace what the round before left.
        const std::wstring output = temp.file(L"output.txt");
        testing_support::ChildProcess program(L"trelm-log.exe", c.arguments, output);
        ASSERT_TRUE(program.started());
        EXPECT_EQ(program.wait(), c.exitCode);
        const std::string written = readFile(fs::path(output));
        if (!c.output.empty()) {
            EXPECT_EQ(written, c.output);
        } else {
            EXPECT_NE(written.find("no such folder or file"), std::string::npos) << written;
        }
    }
}

}  // namespace
