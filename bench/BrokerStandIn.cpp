/*
 * Sets up and runs a broker process in a private folder, so that a benchmark has something to send
 * to. The constructor redirects the common-files variables of this process and copies the broker
 * program to where they now lead. After that, start() launches it and waits for its ready file,
 * and finish() waits for it to exit and reads back the lines it received. The two sides share only
 * files in the folder, whose path must end in a backslash because names are appended to it
 * directly.
 */
#include "BrokerStandIn.h"

#include "broadcast/BrokerLocation.h"

#include <windows.h>

#include <vector>

namespace bench {
namespace {

constexpr auto& kBrokerProgram = halvex::kBrokerFileName;
constexpr wchar_t kX86Variable[] = L"CommonProgramFiles(x86)";
constexpr wchar_t kNativeVariable[] = L"CommonProgramFiles";
constexpr wchar_t kReceivedFile[] = L"received.txt";
constexpr wchar_t kReadyFile[] = L"broker-ready";
constexpr int kReadyPolls = 1000;
constexpr DWORD kReadyPollMs = 10;

bool exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::wstring quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

std::vector<std::string> readLines(const std::wstring& path) {
    std::vector<std::string> lines;
    platform::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) {
        return lines;
    }
    std::string text;
    std::vector<char> buffer(64 * 1024);
    DWORD read = 0;
    while (::ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) && read != 0) {
        text.append(buffer.data(), read);
    }
    // Only lines closed by a newline count: "a\nb" gives just "a", so a record still being written
    // is left out.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

}  // namespace

// The folder of the running program with its last backslash kept, so a file name can be appended
// as it is.
std::wstring programFolder() {
    wchar_t path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring program(path, length);
    return program.substr(0, program.find_last_of(L'\\') + 1);
}

BrokerStandIn::BrokerStandIn(const std::wstring& folder) : folder_(folder) {
    std::wstring path = folder_ + L"common";
    ::CreateDirectoryW(path.c_str(), nullptr);
    ::SetEnvironmentVariableW(kX86Variable, path.c_str());
    ::SetEnvironmentVariableW(kNativeVariable, (folder_ + L"nothing").c_str());
    // Each folder on the way, one after the other.
    const std::wstring below = halvex::kBrokerFolderBelowCommonFiles;
    // CreateDirectoryW makes one level at a time. The search starts at 1 to pass the leading
    // backslash: for \A\B the first round makes \A, and the second finds no further backslash and
    // makes the whole path. Folders that exist already make the call fail, which does no harm
    // here.
    for (std::size_t slash = below.find(L'\\', 1);; slash = below.find(L'\\', slash + 1)) {
        ::CreateDirectoryW((path + below.substr(0, slash)).c_str(), nullptr);
        if (slash == std::wstring::npos) {
            break;
        }
    }
    path += below;
    executable_ = path + L"\\" + kBrokerProgram;
    installed_ = ::CopyFileW((programFolder() + kBrokerProgram).c_str(), executable_.c_str(), FALSE) != FALSE;
}

BrokerStandIn::~BrokerStandIn() {
    // A wait of 0 ms only asks whether the process still runs. Termination is asynchronous, so the
    // second wait lets it finish, for at most ten seconds.
    if (process_.valid() && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        ::TerminateProcess(process_.get(), 1);
        ::WaitForSingleObject(process_.get(), 10000);
    }
}

bool BrokerStandIn::start(unsigned long messages, unsigned long seconds) {
    // Files of an earlier run must go first: an old ready file would end the wait below before
    // this broker is up.
    const std::wstring ready = folder_ + kReadyFile;
    ::DeleteFileW(ready.c_str());
    ::DeleteFileW((folder_ + kReceivedFile).c_str());
    std::wstring commandLine = quoted(executable_) + L" --output " + quoted(folder_ + kReceivedFile) +
                               L" --ready-file " + quoted(ready) + L" --count " + std::to_wstring(messages) +
                               L" --seconds " + std::to_wstring(seconds);
    // It prints every message; none of that belongs in the table.
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    // The handle must be inheritable, and handle inheritance switched on in CreateProcessW, for
    // the child to write to it.
    platform::UniqueHandle discard(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                 &inheritable, OPEN_EXISTING, 0, nullptr));
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = discard.get();
    startup.hStdError = discard.get();
    PROCESS_INFORMATION info = {};
    if (!::CreateProcessW(executable_.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &info)) {
        return false;
    }
    ::CloseHandle(info.hThread);
    process_.reset(info.hProcess);
    // The wait on the process doubles as the pause between polls, so an early exit is noticed at
    // once. 1000 polls of 10 ms give it about ten seconds.
    for (int i = 0; i < kReadyPolls && !exists(ready); ++i) {
        if (::WaitForSingleObject(process_.get(), kReadyPollMs) == WAIT_OBJECT_0) {
            return false;  // it gave up, most likely another broker holds the pipe
        }
    }
    return exists(ready);
}

// A timeout is not reported: the lines written so far are returned and the process is left
// running, to be ended by the destructor.
std::vector<std::string> BrokerStandIn::finish(unsigned long timeoutMs) {
    if (process_.valid()) {
        ::WaitForSingleObject(process_.get(), timeoutMs);
    }
    return readLines(folder_ + kReceivedFile);
}

}  // namespace bench
