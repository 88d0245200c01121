// The --html page as the program writes it: safe to open whatever the log
// holds, its policy, and its file.
#include "pagedata/HtmlPage.h"
#include "pagedata/PageAssets.h"
#include "ReaderConstants.h"
#include "ReaderRun.h"
#include "StandardFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace trelm_test;

// Counts overlapping hits too, since each search resumes one character after the last hit: "aa" is
// found twice in "aaa". The comparison is exact as to case, so "</SCRIPT" is not counted as
// "</script" and needs a check of its own.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(PageText, LogTextCannotEndAScriptBlock) {
    struct Case {
        std::string text;
        std::string json;
    };
    // Only '<' gets the extra escape; '>' stays as it is, because no tag or comment can begin
    // without '<'. The byte FF is not valid UTF-8 and comes out as U+FFFD (EF BF BD). The "plain"
    // case shows that the function appends the bare text and leaves the surrounding quotes to its
    // caller.
    const std::vector<Case> cases = {
        {"</script><script>alert(1)</script>", "\\u003c/script>\\u003cscript>alert(1)\\u003c/script>"},
        {"<!--<script>", "\\u003c!--\\u003cscript>"},
        {"\"; alert(1); \"", "\\\"; alert(1); \\\""},
        {"a\xFF<b", "a\xEF\xBF\xBD\\u003c" "b"},
        {"plain", "plain"},
    };
    for (const auto& c : cases) {
        std::string out;
        trelm::appendScriptJson(out, c.text);
        EXPECT_EQ(out, c.json) << c.text;
    }
}

TEST(PageText, ThePolicyNamesTheHashesOfThePagesOwnStyleAndScript) {
    // The policy wants hashes in base64, while the page's constants are in hex. 64 hex digits are
    // 32 bytes, which is ten groups of three and two left over, so the result has 44 characters
    // and ends in one '='. "6162" is the two-byte remainder alone.
    EXPECT_EQ(trelm::base64FromHex("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"),
              "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
    EXPECT_EQ(trelm::base64FromHex("6162"), "YWI=");
    const std::string policy = trelm::contentSecurityPolicy();
    // rfind with position 0 can match only at the start, so this is a prefix test. The start
    // matters: 'none' as the default blocks whatever kind of content the policy does not name.
    EXPECT_EQ(policy.rfind("default-src 'none'; script-src 'sha256-", 0), 0u) << policy;
    EXPECT_NE(policy.find("'sha256-" + trelm::base64FromHex(trelm::page::kScriptSha256Hex) + "'"), std::string::npos);
    EXPECT_NE(policy.find("style-src 'sha256-" + trelm::base64FromHex(trelm::page::kStyleSha256Hex) + "'"),
              std::string::npos);
    // Rules out 'unsafe-inline' and 'unsafe-eval' alike; either would loosen what the hashes are
    // there to restrict.
    EXPECT_EQ(policy.find("unsafe"), std::string::npos);
}

TEST(PageText, AHostileLogMakesAPageWithOnlyItsOwnScripts) {
    TempFolder folder;
    RecordFields f;
    f.message = "</script><script>window.pwned=1</script><img src=x onerror=\"window.pwned=2\">";
    // HTML accepts an end tag in either case and with a space before the '>', so an escape that
    // looked only for "</script>" would let this one through.
    f.channel = "</SCRIPT >";
    const std::string other = "<script>window.pwned=3</script> -->";
    // One proper record and one line that is no record, so both kinds of log text have to pass
    // through the escaping.
    writeFile(folder / "Trelm.log", logBytes({recordLine(f), other}));
    const RunResult result = runReader({"--html", "-", folder.text()});
    ASSERT_EQ(result.exitCode, 0) << result.error;
    // Written raw, the log would add two "<script" and three "</script>" to the page's own three
    // of each, giving 5 and 6. Exactly 3 and 3 therefore means that none came from the log.
    EXPECT_EQ(occurrences(result.out, "<script"), 3u);  // the two data blocks and the page's script
    EXPECT_EQ(occurrences(result.out, "</script>"), 3u);
    EXPECT_EQ(occurrences(result.out, "<img"), 0u);
    EXPECT_EQ(result.out.find("</SCRIPT"), std::string::npos);
    EXPECT_NE(result.out.find("window.pwned=1"), std::string::npos);  // there, as text
    EXPECT_EQ(result.out.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(result.out.find("\n</html>\n"), std::string::npos);
}

TEST(PageText, ThePageGoesToItsFileOrSaysWhyNot) {
    TempFolder folder;
    writeStandardFixture(folder);
    const auto page = folder / "case \xC3\xBC 4711.html";  // a name beyond ASCII reaches the system whole
    const RunResult written = runReader({"--html", page.u8string(), folder.text()});
    EXPECT_EQ(written.exitCode, 0) << written.error;
    // With a file name in place of "-", standard output stays empty.
    EXPECT_EQ(written.out, "");
    const std::string text = readFile(page);
    EXPECT_EQ(text.rfind("<!DOCTYPE html>", 0), 0u);
    // Nine is the count of the fixture's numbered records; the line that the raw listing shows as
    // X is not among them.
    EXPECT_NE(text.find("\"records\":9,"), std::string::npos);

    // A page is never written over a log it reads, named or in a folder, present or to come.
    const std::string before = readFile(folder / "Trelm.log");
    // The live log and a dated backup. Neither is named as an input here: they are reached through
    // the folder, so the refusal has to compare the page's path with the files found there.
    for (const auto& name : {"Trelm.log", "Trelm 9-30-2021 23-59-59.log"}) {
        const RunResult overLog = runReader({"--html", (folder / name).u8string(), folder.text()});
        EXPECT_EQ(overLog.exitCode, trelm::kExitUsage) << name;
        EXPECT_NE(overLog.error.find("is one of the logs read"), std::string::npos) << overLog.error;
    }
    // Opening a file for writing would already empty it, so the refusal has to come before the
    // page is opened. Equal bytes show that it does.
    EXPECT_EQ(readFile(folder / "Trelm.log"), before);
    TempFolder empty;
    // There is no Trelm.log here yet, so a check for an existing file would let this through. The
    // usage error also comes ahead of the one for a folder without a log.
    const RunResult overLiveToCome = runReader({"--html", (empty / "Trelm.log").u8string(), empty.text()});
    EXPECT_EQ(overLiveToCome.exitCode, trelm::kExitUsage);

    // The missing parent folder is not created. This is a failure of the output, not of the
    // command line, so it has an exit code of its own.
    const RunResult refused = runReader({"--html", (folder / "no-such-folder" / "case.html").u8string(), folder.text()});
    EXPECT_EQ(refused.exitCode, trelm::kExitOutput);
    ASSERT_EQ(refused.errorLines().size(), 1u);
    EXPECT_NE(refused.error.find("cannot be written"), std::string::npos);
}

#ifndef _WIN32
TEST(PageText, APageThatCannotBeWrittenWholeIsNotReportedAsWritten) {
    // /dev/full opens like an ordinary file and fails each write with "no space left". The error
    // may show only when buffered text is flushed, so a writer that checks the opening alone would
    // report success. Systems without the device skip the test.
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    TempFolder folder;
    writeStandardFixture(folder);
    const RunResult result = runReader({"--html", "/dev/full", folder.text()});
    EXPECT_EQ(result.exitCode, trelm::kExitOutput);
    EXPECT_NE(result.error.find("/dev/full: cannot be written whole"), std::string::npos) << result.error;
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));  // named, not ours: left alone
}
#endif

TEST(PageText, OptionsThatMakeNoSenseWithAPageAreRefused) {
    TempFolder folder;
    writeStandardFixture(folder);
    // Each case holds an option and its value at least, as the failure message below reads the
    // first two elements. The folder is appended last, so the input itself is valid and cannot be
    // the reason for the refusal.
    const std::vector<std::vector<std::string>> cases = {
        {"--html", "-", "--follow"}, {"--html", "-", "--json"},
        {"--html", ""},              {"--html-rows", "0"},      {"--html-rows", "1000001"},
        {"--html-rows", "12k"},
    };
    // Taken by value on purpose: the cases are const, and the folder is added to the copy.
    for (auto arguments : cases) {
        arguments.push_back(folder.text());
        const RunResult result = runReader(arguments);
        EXPECT_EQ(result.exitCode, trelm::kExitUsage) << arguments[0] << " " << arguments[1];
        EXPECT_EQ(result.errorLines().size(), 1u);
    }
    const RunResult rows = runReader({"--html", "-", "--html-rows", "2", folder.text()});
    EXPECT_EQ(rows.exitCode, 0);
    // The first two rows, and the first two WARN-and-above records after them (as many again as the bound).
    EXPECT_NE(rows.out.find("\"rows\":4,\"rowLimit\":2,"), std::string::npos);
}

}  // namespace
