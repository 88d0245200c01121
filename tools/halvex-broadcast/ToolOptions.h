/*
 * Declares what the command line can ask for and what the tool answers with. parseToolArguments
 * fills a Request, the caller acts on the ParseOutcome, and the process ends with an ExitCode.
 */
#pragma once

#include <string>
#include <vector>

namespace halvex_tool {

// The tool's exit codes, as listed in its usage text.
enum ExitCode {
    // Also returned after --help, when no request was made.
    kAccepted = 0,
    kRejected = 1,
    kUsage = 2,
    kLibraryNotLoaded = 3,
    kExportMissing = 4,
};

// Repeats the numbers of ExitCode and the option names as plain text, so a change to either has to
// be made here too.
constexpr wchar_t kUsageText[] =
    L"usage: halvex-broadcast signin  (--status TEXT | --null-status) [--caller-id TEXT] [--app-id TEXT]\n"
    L"       halvex-broadcast signout (--status TEXT | --null-status) [--app-id TEXT]\n"
    L"       halvex-broadcast --help\n"
    L"Loads HalvexEventDispatcher.dll from the tool's own folder, calls broadcastHalvexEvent (signin)\n"
    L"or broadcastHalvexEventForSignout (signout) with the texts given, and shows whether the request\n"
    L"was accepted and the records that this process appended to Trelm.log.\n"
    L"Without --app-id the application id is passed as null; without --caller-id so is the caller id.\n"
    L"A value follows its option as the next argument or after '=': --status abc, --status=abc.\n"
    L"Exit codes:\n"
    L"  0  the request was accepted\n"
    L"  1  the request was rejected (no status)\n"
    L"  2  usage error\n"
    L"  3  HalvexEventDispatcher.dll could not be loaded\n"
    L"  4  the DLL does not export the function\n";

enum class Command { kSignin, kSignout };

// The has flags keep an option that was not given apart from one with empty text: "--app-id=" sets
// hasAppId with an empty appId and is passed on as "", while leaving it out passes null.
struct Request {
    Command command = Command::kSignin;
    bool hasStatus = false;
    std::wstring status;
    bool hasCallerId = false;
    std::wstring callerId;
    bool hasAppId = false;
    std::wstring appId;
};

// The request is complete with kRun alone. After kUsageError it may be partly filled, and kHelp
// leaves both the request and the error text untouched.
enum class ParseOutcome { kRun, kHelp, kUsageError };

// Parses the arguments after the program name. On kUsageError, `error`
// says in one line (no line end) what was wrong.
ParseOutcome parseToolArguments(const std::vector<std::wstring>& arguments, Request& request, std::wstring& error);

}  // namespace halvex_tool
