/*
 * Starts helper programs and shares events with them. The constructor builds the command line,
 * opens any output files and launches the child, keeping just its process handle. If the launch
 * fails that handle stays empty, and then wait() gives -1 and kill() does nothing, so callers
 * should ask started() first.
 */
#include "ChildProcess.h"

#include <windows.h>

namespace testing_support {
namespace {

std::wstring quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

}  // namespace

std::wstring programFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, length);
    // The + 1 keeps the trailing backslash, so a file name can be appended directly.
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

ChildProcess::ChildProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                           const std::wstring& outputPath, const std::wstring& errorPath) {
    const bool absolute = program.size() > 1 && program[1] == L':';
    const std::wstring image = absolute ? program : programFolder() + program;
    std::wstring commandLine = quoted(image);
    for (const auto& argument : arguments) {
        commandLine += L" " + quoted(argument);
    }
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    platform::UniqueHandle output;
    platform::UniqueHandle error;
    // The child can only write to these files if their handles are inheritable. The parent's own
    // copies close when the constructor returns.
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    const auto create = [&inheritable](const std::wstring& path) {
        return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    if (!outputPath.empty()) {
        output.reset(create(outputPath));
        if (!errorPath.empty()) {
            error.reset(create(errorPath));
        }
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output.get();
        // Without a separate error file both streams use one handle and so one file position, and
        // neither overwrites the other.
        startup.hStdError = error.valid() ? error.get() : output.get();
    }
    PROCESS_INFORMATION info = {};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant. Handles are inherited only when there is an output file to pass on.
    if (::CreateProcessW(image.c_str(), &commandLine[0], nullptr, nullptr, output.valid() ? TRUE : FALSE, 0, nullptr,
                         nullptr, &startup, &info)) {
        ::CloseHandle(info.hThread);
        process_.reset(info.hProcess);
    }
}

ChildProcess::~ChildProcess() { kill(); }

void ChildProcess::kill() {
    // A wait of zero only asks whether the child still runs; one that has ended keeps its own exit
    // code.
    if (process_.valid() && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(process_.get(), 1);
        ::WaitForSingleObject(process_.get(), 10000);
    }
}

long ChildProcess::wait(unsigned long timeoutMs) {
    if (!process_.valid() || ::WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0) {
        return -1;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process_.get(), &code);
    return static_cast<long>(code);
}

// If the name already exists, CreateEventW opens that event, so it does not matter whether the
// test or the child comes first.
NamedEvent::NamedEvent(const std::wstring& name)
    : name_(name), event_(::CreateEventW(nullptr, TRUE, FALSE, name.c_str())) {}

void NamedEvent::set() { ::SetEvent(event_.get()); }

bool NamedEvent::wait(unsigned long timeoutMs) {
    return ::WaitForSingleObject(event_.get(), timeoutMs) == WAIT_OBJECT_0;
}

}  // namespace testing_support
