#pragma once

// A child process of rotation_figures in one of its roles, which another
// process can stop and let go on as a debugger, a suspended machine or a
// starved process would: every thread it has is suspended from outside.
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <string>
#include <vector>

namespace bench {

class FigureProcess {
public:
    // Starts this program with `arguments`; started() says whether it did.
    explicit FigureProcess(const std::wstring& arguments);
    ~FigureProcess();
    FigureProcess(const FigureProcess&) = delete;
    FigureProcess& operator=(const FigureProcess&) = delete;

    bool started() const { return process_.valid(); }
    // Opens every thread the process has now, so that suspend() stops them
    // at once and only looks for those started since.
    void knowThreads();
    HANDLE handle() const { return process_.get(); }
    // Suspends every thread of the process, those it starts meanwhile too;
    // how many were suspended (0 when none could be).
    unsigned suspend();
    // Lets every thread suspend() stopped go on.
    void resume();
    // The exit code, or -1 when it did not end within `timeoutMs`.
    long wait(unsigned long timeoutMs);
    void kill();

private:
    platform::UniqueHandle process_;
    DWORD id_ = 0;
    // Opened, by thread id; those suspended are suspended once each.
    std::vector<platform::UniqueHandle> threads_;
    std::vector<DWORD> threadIds_;
    std::vector<bool> suspended_;

    // Opens the threads not known yet; true when it found any.
    bool openNewThreads();
};

}  // namespace bench
