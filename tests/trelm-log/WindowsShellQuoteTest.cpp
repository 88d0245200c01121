// The command the page of the Windows program suggests is pasted into
// cmd.exe: each argument, quoted for it, reaches the program whole, and cmd.exe
// runs nothing of it.
#include "ChildProcess.h"
#include "FileContents.h"
#include "output/ShellQuote.h"
#include "ScopedTempFolder.h"
#include "StandardFixture.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

using namespace trelm_test;
namespace fs = std::filesystem;

TEST(CmdQuoting, EachArgumentReachesTheProgramWholeThroughCmd) {
    // %VAR% is left out: cmd.exe on Windows leaves %PATH^% alone (no such
    // variable), Wine's cmd.exe takes the caret out first and expands it; the
    // quoting table (ShellQuoteTest) holds that case.
    const std::vector<std::string> hostile = {
        "a&b|c<d>e^f", "say \"hi\" & echo INJECTED", "!x! (y)", "C:\\dir with space\\", "it's ^^",
    };
    testing_support::ScopedTempFolder temp;
    std::vector<std::string> lines;
    for (const auto& message : hostile) {
        RecordFields fields;
        fields.message = message;
        lines.push_back(recordLine(fields));
    }
    writeFile(fs::path(temp.path()) / "Trelm.log", logBytes(lines));
    const std::wstring program = testing_support::programFolder() + L"trelm-log.exe";
    const std::wstring output = temp.file(L"output.txt");
    for (std::size_t i = 0; i < hostile.size(); ++i) {
        const std::string command =
            trelm::commandLine({testing_support::toUtf8(program), "--raw", "--grep", hostile[i],
                                testing_support::toUtf8(temp.path()) + "Trelm.log"},
                               trelm::Shell::kCmd);
        std::wstring line = L"cmd.exe /d /s /c \"" + testing_support::fromUtf8(command) + L" > \"" + output + L"\"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        ASSERT_TRUE(::CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                     &process));
        ::WaitForSingleObject(process.hProcess, 60000);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
        EXPECT_EQ(linesOf(readFile(fs::path(output))), std::vector<std::string>{lines[i]}) << command;
    }
}

}  // namespace
