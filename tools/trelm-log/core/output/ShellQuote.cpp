#include "output/ShellQuote.h"

#include <algorithm>

namespace trelm {
namespace {

constexpr std::string_view kPosixBare = "_@%+=:,./-";
constexpr std::string_view kCmdBare = "_@+=:,./\\-";
// What cmd.exe acts on outside quotes; a caret before each makes it a character.
constexpr std::string_view kCmdSpecial = "()%!^\"<>&|";
constexpr char kHexDigits[] = "0123456789abcdef";

bool isAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool onlyOf(std::string_view text, std::string_view extra) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [extra](char c) {
        return isAlphanumeric(c) || extra.find(c) != std::string_view::npos;
    });
}

std::string posixQuoted(std::string_view argument) {
    if (onlyOf(argument, kPosixBare)) {
        return std::string(argument);
    }
    // Nothing is special inside single quotes; a quote itself is closed,
    // escaped and opened again.
    std::string out = "'";
    for (char c : argument) {
        if (c == '\'') {
            out.append("'\\''");
        } else {
            out.push_back(c);
        }
    }
    out.push_back('\'');
    return out;
}

// As the C runtime splits a command line: backslashes are literal except
// before a quote, where they are doubled, and the quote escaped.
std::string runtimeQuoted(std::string_view argument) {
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, '\\');
    out.push_back('"');
    return out;
}

std::string cmdQuoted(std::string_view argument) {
    // No control character passes a cmd.exe command line as it is (and no
    // Windows file name holds one): each is written as \xHH text.
    std::string text;
    for (char c : argument) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            text.append("\\x").append(1, kHexDigits[u >> 4]).append(1, kHexDigits[u & 0xF]);
        } else {
            text.push_back(c);
        }
    }
    if (onlyOf(text, kCmdBare)) {
        return text;
    }
    const std::string quoted = runtimeQuoted(text);
    // Inside quotes cmd.exe acts on nothing but a quote (which would end
    // them) and %VAR% (and !VAR! where delayed expansion is on).
    if (text.find_first_of("\"%!") == std::string::npos) {
        return quoted;
    }
    // Otherwise no quote is left to cmd.exe at all: every character it would
    // act on takes a caret, the quotes too, which reach the runtime as quotes.
    std::string out;
    for (char c : quoted) {
        if (kCmdSpecial.find(c) != std::string_view::npos) {
            out.push_back('^');
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

std::string quoteArgument(std::string_view argument, Shell shell) {
    return shell == Shell::kPosix ? posixQuoted(argument) : cmdQuoted(argument);
}

std::string commandLine(const std::vector<std::string>& words, Shell shell) {
    std::string out;
    for (const auto& word : words) {
        if (!out.empty()) {
            out.push_back(' ');
        }
        out.append(quoteArgument(word, shell));
    }
    return out;
}

}  // namespace trelm
