#pragma once

#include <string>
#include <string_view>
#include <vector>

// Commands the reader shows (the page's "Made by" line and the command it
// suggests) are pasted into a shell: each argument is quoted so that the
// shell takes it as one word and runs nothing of it, whatever a file's name
// holds.
namespace trelm {

enum class Shell {
    kPosix,  // sh, bash, zsh: bare when harmless, else in single quotes
    kCmd,    // cmd.exe, with the C runtime's own splitting behind it
};

// The shell of the system the reader runs on: the one its user pastes into.
#ifdef _WIN32
constexpr Shell kLocalShell = Shell::kCmd;
#else
constexpr Shell kLocalShell = Shell::kPosix;
#endif

std::string quoteArgument(std::string_view argument, Shell shell);
// The words joined by spaces, each quoted.
std::string commandLine(const std::vector<std::string>& words, Shell shell);

}  // namespace trelm
