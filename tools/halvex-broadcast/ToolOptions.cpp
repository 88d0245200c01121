/*
 * Turns the command line into a Request or into one line of error text. Help is looked for first,
 * then the first argument fixes the command, then the options are read in any order, and last
 * comes the check that exactly one form of status was given. The command has to be known before
 * the options, because --caller-id is allowed for signin alone.
 */
#include "ToolOptions.h"

namespace halvex_tool {
namespace {

constexpr wchar_t kStatus[] = L"--status";
constexpr wchar_t kNullStatus[] = L"--null-status";
constexpr wchar_t kCallerId[] = L"--caller-id";
constexpr wchar_t kAppId[] = L"--app-id";

bool isHelp(const std::wstring& argument) { return argument == L"--help" || argument == L"-h"; }

// An argument shorter than two characters, even an empty one, compares unequal and counts as no
// option.
bool looksLikeOption(const std::wstring& argument) { return argument.compare(0, 2, L"--") == 0; }

}  // namespace

ParseOutcome parseToolArguments(const std::vector<std::wstring>& arguments, Request& request, std::wstring& error) {
    // Help wins wherever it stands, even after an unknown command or in the place of a value, so
    // this loop runs before any other check.
    for (const auto& argument : arguments) {
        if (isHelp(argument)) {
            return ParseOutcome::kHelp;
        }
    }
    if (arguments.empty()) {
        error = L"no command given: signin or signout";
        return ParseOutcome::kUsageError;
    }
    if (arguments[0] == L"signin") {
        request.command = Command::kSignin;
    } else if (arguments[0] == L"signout") {
        request.command = Command::kSignout;
    } else {
        error = L"unknown command '" + arguments[0] + L"': signin or signout";
        return ParseOutcome::kUsageError;
    }
    bool nullStatus = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::wstring name = arguments[i];
        bool hasInlineValue = false;
        std::wstring value;
        const std::size_t equals = name.find(L'=');
        // The first '=' splits the argument, so "--status=a=b" gives the value "a=b" and
        // "--status=" gives an empty value that still counts as given. Text without leading dashes
        // is not split and is reported whole as unexpected.
        if (looksLikeOption(name) && equals != std::wstring::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
            hasInlineValue = true;
        }
        if (name == kNullStatus) {
            if (hasInlineValue) {
                error = std::wstring(kNullStatus) + L" takes no value";
                return ParseOutcome::kUsageError;
            }
            nullStatus = true;
            continue;
        }
        // The branches below choose where the value goes and which flag marks it as given. The
        // value itself is fetched once, after them. An option given twice keeps its last value.
        std::wstring* target = nullptr;
        bool* present = nullptr;
        if (name == kStatus) {
            target = &request.status;
            present = &request.hasStatus;
        } else if (name == kCallerId) {
            if (request.command != Command::kSignin) {
                error = std::wstring(kCallerId) + L" is only for signin";
                return ParseOutcome::kUsageError;
            }
            target = &request.callerId;
            present = &request.hasCallerId;
        } else if (name == kAppId) {
            target = &request.appId;
            present = &request.hasAppId;
        } else {
            // Quotes the argument as typed, including any part after '=', which name has lost by
            // now.
            error = (looksLikeOption(name) ? L"unknown option '" : L"unexpected argument '") + arguments[i] + L"'";
            return ParseOutcome::kUsageError;
        }
        if (!hasInlineValue) {
            // The next option is never taken as the value; a value that
            // begins with "--" is given after '='.
            if (i + 1 >= arguments.size() || looksLikeOption(arguments[i + 1])) {
                error = name + L" needs a value";
                return ParseOutcome::kUsageError;
            }
            // Moves i onto the value, so that the loop does not read it again as an option.
            value = arguments[++i];
        }
        *target = value;
        *present = true;
    }
    // This can be decided only after the loop, since the two options may come in either order.
    if (request.hasStatus && nullStatus) {
        error = L"give either --status or --null-status, not both";
        return ParseOutcome::kUsageError;
    }
    // A status is never assumed: passing null has to be asked for with --null-status.
    if (!request.hasStatus && !nullStatus) {
        error = arguments[0] + L" needs --status TEXT or --null-status";
        return ParseOutcome::kUsageError;
    }
    return ParseOutcome::kRun;
}

}  // namespace halvex_tool
