/*
 * Starts the running program again as a child and stops or resumes it from outside, thread by
 * thread. Three lists run in parallel, one entry a thread: the handle, the id and whether this
 * object has suspended it. openNewThreads extends them, suspend() and resume() change the marks,
 * and the destructor leaves no child running.
 */
#include "FigureProcess.h"

#include <tlhelp32.h>

#include <algorithm>

namespace bench {
namespace {

// A thread may start while the others are being suspended: looked for again
// until a pass finds none new, this many passes at most.
constexpr unsigned kSuspendPasses = 8;

}  // namespace

FigureProcess::FigureProcess(const std::wstring& arguments) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The path is quoted because it may hold spaces. CreateProcessW may write into the command
    // line, hence the writable string.
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        const platform::UniqueHandle thread(info.hThread);
        process_.reset(info.hProcess);
        id_ = info.dwProcessId;
    }
}

FigureProcess::~FigureProcess() {
    resume();
    // A wait of 0 ms only asks whether the child has ended; WAIT_TIMEOUT means it still runs.
    if (process_.valid() && ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        kill();
    }
}

bool FigureProcess::openNewThreads() {
    // A thread snapshot covers the whole system whatever process id is passed, so the loop has to
    // compare each entry's owner.
    const platform::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot.valid()) {
        return false;
    }
    bool found = false;
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot.get(), &entry); more; more = ::Thread32Next(snapshot.get(), &entry)) {
        if (entry.th32OwnerProcessID != id_ ||
            std::find(threadIds_.begin(), threadIds_.end(), entry.th32ThreadID) != threadIds_.end()) {
            continue;
        }
        platform::UniqueHandle thread(::OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID));
        // A thread that cannot be opened is not listed, so the next pass tries it again.
        if (thread.valid()) {
            threadIds_.push_back(entry.th32ThreadID);
            threads_.push_back(std::move(thread));
            suspended_.push_back(false);
            found = true;
        }
    }
    return found;
}

void FigureProcess::knowThreads() { openNewThreads(); }

unsigned FigureProcess::suspend() {
    unsigned count = 0;
    for (unsigned pass = 0; pass < kSuspendPasses; ++pass) {
        for (std::size_t t = 0; t < threads_.size(); ++t) {
            // The system counts suspensions. Skipping those already marked keeps the count we add
            // at one, which the single ResumeThread in resume() takes back.
            if (!suspended_[t] && ::SuspendThread(threads_[t].get()) != static_cast<DWORD>(-1)) {
                suspended_[t] = true;
                ++count;
            }
        }
        if (!openNewThreads()) {
            break;
        }
    }
    return count;
}

void FigureProcess::resume() {
    for (std::size_t t = 0; t < threads_.size(); ++t) {
        if (suspended_[t]) {
            ::ResumeThread(threads_[t].get());
            suspended_[t] = false;
        }
    }
}

long FigureProcess::wait(unsigned long timeoutMs) {
    DWORD code = 0;
    // The exit code is asked for only after the wait succeeds: for a running process the system
    // would report STILL_ACTIVE (259) as if it were a code.
    if (!process_.valid() || ::WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(process_.get(), &code)) {
        return -1;
    }
    return static_cast<long>(code);
}

void FigureProcess::kill() {
    // TerminateProcess returns before the process is gone, so kill() waits for its end.
    if (process_.valid()) {
        ::TerminateProcess(process_.get(), 1);
        ::WaitForSingleObject(process_.get(), INFINITE);
    }
}

}  // namespace bench
