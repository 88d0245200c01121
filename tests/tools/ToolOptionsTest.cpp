// The host tool's command line: what it passes on, and a one-line reason for
// every usage error.
#include "ToolOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using halvex_tool::Command;
using halvex_tool::parseToolArguments;
using halvex_tool::ParseOutcome;
using halvex_tool::Request;

struct GoodCase {
    std::vector<std::wstring> arguments;
    Command command;
    const wchar_t* status;  // null: passed as null
    const wchar_t* callerId;
    const wchar_t* appId;
};

// Keeps an absent value apart from an empty one: "--status=" gives an empty text, --null-status
// gives null. The pointer leads into `text`, so the string passed in must outlive its use; here it
// is a member of the caller's Request.
const wchar_t* shown(bool present, const std::wstring& text) { return present ? text.c_str() : nullptr; }

void expectText(const wchar_t* actual, const wchar_t* expected) {
    if (expected == nullptr) {
        EXPECT_EQ(actual, nullptr);
    } else {
        // Comes before the comparison of the text and leaves this function on null. The caller
        // still goes on to its next field.
        ASSERT_NE(actual, nullptr);
        EXPECT_STREQ(actual, expected);
    }
}

TEST(ToolOptions, ValuesFollowTheirOptionOrAnEqualsSign) {
    // The equals form takes whatever follows the first equals sign, so "--status=--abc" and
    // "--status=a=b" keep the rest unchanged. As a separate argument, "-x" with its single dash is
    // still taken as a value, while one that is itself an option such as --caller-id is refused in
    // the test of usage errors.
    const GoodCase cases[] = {
        {{L"signin", L"--status", L"abc", L"--caller-id", L"xyz"}, Command::kSignin, L"abc", L"xyz", nullptr},
        {{L"signin", L"--status=abc", L"--caller-id=xyz", L"--app-id=host"}, Command::kSignin, L"abc", L"xyz", L"host"},
        {{L"signin", L"--status="}, Command::kSignin, L"", nullptr, nullptr},
        {{L"signin", L"--status=--abc"}, Command::kSignin, L"--abc", nullptr, nullptr},
        {{L"signin", L"--status=a=b"}, Command::kSignin, L"a=b", nullptr, nullptr},
        {{L"signin", L"--status", L"-x"}, Command::kSignin, L"-x", nullptr, nullptr},
        {{L"signin", L"--null-status", L"--caller-id", L"xyz"}, Command::kSignin, nullptr, L"xyz", nullptr},
        {{L"signout", L"--status", L"abc"}, Command::kSignout, L"abc", nullptr, nullptr},
        {{L"signout", L"--null-status", L"--app-id", L"a"}, Command::kSignout, nullptr, nullptr, L"a"},
    };
    for (const auto& c : cases) {
        // A new request for each case, so that a flag set by the one before cannot pass for a
        // result of this one.
        Request request;
        std::wstring error;
        // A failed parse ends the whole test, since the fields of the request would then say
        // nothing.
        ASSERT_EQ(parseToolArguments(c.arguments, request, error), ParseOutcome::kRun)
            << testing::PrintToString(c.arguments) << " " << testing::PrintToString(error);
        EXPECT_EQ(request.command, c.command);
        expectText(shown(request.hasStatus, request.status), c.status);
        expectText(shown(request.hasCallerId, request.callerId), c.callerId);
        expectText(shown(request.hasAppId, request.appId), c.appId);
    }
}

struct BadCase {
    std::vector<std::wstring> arguments;
    const wchar_t* error;
};

TEST(ToolOptions, EveryUsageErrorSaysWhatWasWrong) {
    // Some of these lines are wrong in two ways, and the text fixes which one is reported. "signin
    // --caller-id --null-status" also lacks a usable status, but the missing value is named. An
    // unknown option is quoted with its value, as in '--stat=a', and a shortened name does not
    // stand for the full one.
    const BadCase cases[] = {
        {{}, L"no command given: signin or signout"},
        {{L"signon", L"--status", L"a"}, L"unknown command 'signon': signin or signout"},
        {{L"signin"}, L"signin needs --status TEXT or --null-status"},
        {{L"signout", L"--app-id", L"a"}, L"signout needs --status TEXT or --null-status"},
        {{L"signin", L"--status"}, L"--status needs a value"},
        {{L"signin", L"--status", L"--caller-id", L"xyz"}, L"--status needs a value"},
        {{L"signin", L"--caller-id", L"--null-status"}, L"--caller-id needs a value"},
        {{L"signin", L"--status", L"a", L"--null-status"}, L"give either --status or --null-status, not both"},
        {{L"signin", L"--null-status=yes"}, L"--null-status takes no value"},
        {{L"signout", L"--status", L"a", L"--caller-id", L"x"}, L"--caller-id is only for signin"},
        {{L"signin", L"--status", L"a", L"--verbose"}, L"unknown option '--verbose'"},
        {{L"signin", L"--stat=a"}, L"unknown option '--stat=a'"},
        {{L"signin", L"--status", L"a", L"extra"}, L"unexpected argument 'extra'"},
    };
    for (const auto& c : cases) {
        Request request;
        std::wstring error;
        EXPECT_EQ(parseToolArguments(c.arguments, request, error), ParseOutcome::kUsageError)
            << testing::PrintToString(c.arguments);
        EXPECT_EQ(error, c.error);
        // Holds the table to the one-line rule as well: a text with a line break would fail here
        // even if the parser gave exactly the same one.
        EXPECT_EQ(error.find(L'\n'), std::wstring::npos);
    }
}

TEST(ToolOptions, HelpWinsWhereverItStands) {
    // Apart from the bare --help and -h, help is asked for here after a command without its
    // status, after an unknown command and after a complete line. The first two would be usage
    // errors without it.
    for (const auto& arguments : std::vector<std::vector<std::wstring>>{
             {L"--help"}, {L"-h"}, {L"signin", L"--help"}, {L"bogus", L"-h"}, {L"signin", L"--status", L"a", L"--help"}}) {
        Request request;
        std::wstring error;
        EXPECT_EQ(parseToolArguments(arguments, request, error), ParseOutcome::kHelp)
            << testing::PrintToString(arguments);
    }
}

TEST(ToolOptions, UsageListsEveryExitCode) {
    const std::wstring usage = halvex_tool::kUsageText;
    // This list is kept by hand, so a new exit code has to be added here to be checked.
    for (const int code : {halvex_tool::kAccepted, halvex_tool::kRejected, halvex_tool::kUsage,
                           halvex_tool::kLibraryNotLoaded, halvex_tool::kExportMissing}) {
        // Looks for the code at the start of a line, indented by two spaces and followed by two
        // more. A digit inside another number or in running text therefore does not count as an
        // entry.
        EXPECT_NE(usage.find(L"\n  " + std::to_wstring(code) + L"  "), std::wstring::npos) << code;
    }
}

}  // namespace
