// The command line: bad options, values and combinations, and --help.
#include "ReaderRun.h"
#include "StandardFixture.h"

#include "ReaderConstants.h"

#include <gtest/gtest.h>

namespace {

using namespace trelm_test;

// Every case but the bare --level also gets a readable log folder as its input, so a refusal has
// to come from the options themselves.
TEST(CommandLine, RefusesBadOptionsWithOneLineAndExitCodeTwo) {
    TempFolder folder;
    writeStandardFixture(folder);
    // Some values have the right shape and fail on range: 2026 is no leap year, so 2026-02-29 does
    // not exist, and 25:00 has no such hour. In the case with two --grep patterns the first is
    // valid and the second is an unclosed group, so a check of the first pattern alone would miss
    // it.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"-x"},
        {"--level"},
        {"--level", "LOUD"},
        {"--pid", "abc"},
        {"--pid", ","},
        {"--tid", "12x"},
        {"--channel", ""},
        {"--since", "last week"},
        {"--since", "2026-12-22T09:00:00+01:00"},
        {"--since", "2026-02-29"},
        {"--until", "2-30-2024 10-00-00"},
        {"--since", "25:00"},
        {"--level", "WARN", "--level", "ERROR"},
        {"--since", "-1m", "--since=-2m"},
        {"--html", "a.html", "--html", "b.html"},
        {"-n", "0"},
        {"-n", "3", "--lines", "4"},
        {"--top", "x"},
        {"--top", "5", "--raw"},
        {"--kind", "12345"},
        {"--exclude", ""},
        {"--from-newest"},
        {"--grep", "a", "--grep", "(", "--regex"},
        {"-v", "(", "--regex"},
        {"--since", "13/01/21 00:00:00"},
        {"--until", "01/01/21 25:00"},
        {"--until", "-5x"},
        {"--color", "sometimes"},
        {"--regex"},
        {"--grep", "(", "--regex"},
        {"--json", "--raw"},
        {"--stats", "--follow"},
        {"--poll-ms", "0"},
        {"--html-rows", "5"},
        {"-i", "--json"},
        {"--poll-ms", "100"},
    };
    for (const auto& arguments : cases) {
        std::vector<std::string> withInput = arguments;
        withInput.push_back(folder.text());
        // With the folder appended, --level would take the path as its value, and the case would
        // test a bad level instead of a missing one. The other single-argument cases keep the
        // folder.
        if (arguments.size() == 1 && (arguments[0] == "--level")) {
            withInput = arguments;  // the value is missing, not the folder
        }
        const RunResult result = runReader(withInput);
        EXPECT_EQ(result.exitCode, trelm::kExitUsage) << joined(arguments);
        EXPECT_EQ(result.out, "") << joined(arguments);
        const auto errors = result.errorLines();
        // This is an ASSERT because errors[0] is read next. A failure here ends the whole test, so
        // the cases after it are not run.
        ASSERT_EQ(errors.size(), 1u) << joined(arguments) << ": " << result.error;
        EXPECT_EQ(errors[0].rfind("trelm-log: ", 0), 0u) << errors[0];
    }
}

// Here the wording matters as well as the refusal. Short forms are reported by their long name: -n
// 1 followed by --lines=2 counts as --lines given twice.
TEST(CommandLine, AnOptionWithoutTheOneItShapesNamesThatOne) {
    TempFolder folder;
    writeStandardFixture(folder);
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--html-rows", "5"}, "trelm-log: --html-rows needs --html"},
        {{"--html-rows=5", "--json"}, "trelm-log: --html-rows needs --html"},
        {{"--regex"}, "trelm-log: --regex needs --grep or --exclude"},
        {{"--level", "WARN", "--pid", "1", "--level", "INFO"}, "trelm-log: --level is given twice; give it once"},
        {{"-n", "1", "--lines=2"}, "trelm-log: --lines is given twice; give it once"},
        {{"--ignore-case"}, "trelm-log: --ignore-case needs --grep or --exclude"},
        {{"--poll-ms", "100"}, "trelm-log: --poll-ms needs --follow"},
    };
    for (const auto& [arguments, line] : cases) {
        std::vector<std::string> withInput = arguments;
        withInput.push_back(folder.text());
        const RunResult result = runReader(withInput);
        EXPECT_EQ(result.exitCode, trelm::kExitUsage) << joined(arguments);
        // Comparing the whole list checks the number of lines and their text at once, and needs no
        // index into a list that might be empty.
        EXPECT_EQ(result.errorLines(), std::vector<std::string>{line}) << joined(arguments);
    }
    // The counterpart: --html-rows and -i are accepted once --html and --grep are there.
    const RunResult shaped = runReader({"--html", "-", "--html-rows", "5", "-i", "--grep", "RECORD", folder.text()});
    EXPECT_EQ(shaped.exitCode, 0) << shaped.error;
}

TEST(CommandLine, HelpListsEveryOptionAndTheExitCodes) {
    const RunResult result = runReader({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    // These are substring searches over the whole help text. The exit codes are looked up with two
    // spaces after the digit, so that a digit elsewhere in the text does not easily pass for one.
    for (const char* text : {"--level", "--pid", "--tid", "--channel", "--grep", "--regex", "--ignore-case", "--since",
                             "--until", "--json", "--raw", "--stats", "--color", "NO_COLOR", "--follow", "--poll-ms",
                             "--help", "Exit codes", "0  ", "1  ", "2  ", "3  ", "4  ", "5  ", "6  "}) {
        EXPECT_NE(result.out.find(text), std::string::npos) << text;
    }
    EXPECT_EQ(runReader({"-h"}).out, result.out);
}

TEST(CommandLine, TakesValuesAfterAnEqualsSignAndInputsAfterADoubleDash) {
    TempFolder folder;
    writeStandardFixture(folder);
    // The folder follows the double dash, so it must be read as an input; of the fixture's
    // records, just number 7 passes the FATAL level.
    const RunResult result = runReader({"--raw", "--level=FATAL", "--", folder.text()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(joined(shownRecords(result.lines())), "7");
}

}  // namespace
