// Commands the reader shows are pasted into a shell: each argument stays
// one word and runs nothing, whatever a file's name holds.
#include "output/ShellQuote.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using trelm::quoteArgument;
using trelm::Shell;

// Each entry has something a POSIX shell or cmd would act on, apart from the plain name, which
// must come through as well. The empty string is here because an unquoted empty argument would
// vanish from the command.
const std::vector<std::string> kHostileArguments = {
    "x'$(echo INJECTED >&2)'.log",
    "$(echo INJECTED >&2)",
    "`echo INJECTED >&2`",
    "a b",
    "a\"b",
    "it's",
    "C:\\dir\\",
    "C:\\dir with space\\",
    "say \"hi\" & echo INJECTED",
    "a&b|c<d>e^f",
    "%PATH%",
    "!x!",
    "*",
    "~",
    "two\nlines",
    "",
    "plain-name_1.log",
    "\xC3\xBCn\xC3\xAF",
};

// Three forms are expected. Harmless words stay bare, and spaces, '&' or '|' need only double
// quotes. Within those, cmd still expands %, and ! where delayed expansion is on, and an inner
// quote would end the quoting, so such arguments have a caret before each special character, the
// outer quotes included. A trailing backslash is doubled, or it would escape the closing quote. A
// newline becomes the visible text \x0a.
TEST(ShellQuoting, ForCmdLeavesNothingForCmdToActOn) {
    const struct {
        const char* argument;
        const char* quoted;
    } cases[] = {
        {"plain-name_1.log", "plain-name_1.log"},
        {"C:\\cases\\4711\\Trelm.log", "C:\\cases\\4711\\Trelm.log"},
        {"a b", "\"a b\""},
        {"", "\"\""},
        {"C:\\dir with space\\", "\"C:\\dir with space\\\\\""},
        {"a&b|c", "\"a&b|c\""},
        {"x'$(echo INJECTED >&2)'.log", "\"x'$(echo INJECTED >&2)'.log\""},
        {"say \"hi\" & echo INJECTED", "^\"say \\^\"hi\\^\" ^& echo INJECTED^\""},
        {"%PATH%", "^\"^%PATH^%^\""},
        {"!x!", "^\"^!x^!^\""},
        {"two\nlines", "two\\x0alines"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quoteArgument(c.argument, Shell::kCmd), c.quoted) << c.argument;
    }
}

// Nothing is special within single quotes except the single quote itself. It is written as '\'' :
// close the quotes, add an escaped quote, open them again.
TEST(ShellQuoting, ForPosixQuotesAllButHarmlessWords) {
    EXPECT_EQ(quoteArgument("plain-name_1.log", Shell::kPosix), "plain-name_1.log");
    EXPECT_EQ(quoteArgument("a b", Shell::kPosix), "'a b'");
    EXPECT_EQ(quoteArgument("x'$(echo INJECTED >&2)'.log", Shell::kPosix), "'x'\\''$(echo INJECTED >&2)'\\''.log'");
    EXPECT_EQ(quoteArgument("", Shell::kPosix), "''");
}

#ifndef _WIN32
// The real shell takes each quoted argument back as it was, and runs nothing.
TEST(ShellQuoting, ForPosixGivesAShellEachArgumentBackAsOneWord) {
    for (const auto& argument : kHostileArguments) {
        // printf repeats its format for each argument, so "a b" split in two would print "[a][b]"
        // instead of "[a b]". A substitution that ran would leave its own text missing from the
        // output, and the comparison would fail.
        const std::string command = "printf '[%s]' " + quoteArgument(argument, Shell::kPosix) + " 2>&1";
        FILE* shell = ::popen(command.c_str(), "r");
        ASSERT_NE(shell, nullptr);
        std::string out;
        char buffer[256];
        // Reads bytes until the end of the output rather than one line, because one of the
        // arguments contains a newline.
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, shell)) > 0;) out.append(buffer, got);
        ::pclose(shell);
        EXPECT_EQ(out, "[" + argument + "]") << command;
    }
}
#endif

}  // namespace
