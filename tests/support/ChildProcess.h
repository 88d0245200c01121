#pragma once

#include "platform/UniqueHandle.h"

#include <string>
#include <vector>

namespace testing_support {

// A helper program started from the folder of the running test program (or
// from the absolute path given); it inherits the environment, so it shares
// the test's temporary folder.
class ChildProcess {
public:
    // With an output path, the child's standard output and error go to that
    // file; with an error path as well, its standard error goes there.
    ChildProcess(const std::wstring& program, const std::vector<std::wstring>& arguments,
                 const std::wstring& outputPath = std::wstring(), const std::wstring& errorPath = std::wstring());
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return process_.valid(); }
    // The exit code, or -1 when the child did not end within the time.
    long wait(unsigned long timeoutMs = 60000);
    // Ends the child at once, wherever it is, and waits until it is gone.
    void kill();

private:
    platform::UniqueHandle process_;
};

// The folder of the running program, with a trailing backslash.
std::wstring programFolder();

// A named manual-reset event that a test and its children share.
class NamedEvent {
public:
    explicit NamedEvent(const std::wstring& name);
    const std::wstring& name() const { return name_; }
    void set();
    bool wait(unsigned long timeoutMs = 30000);

private:
    std::wstring name_;
    platform::UniqueHandle event_;
};

}  // namespace testing_support
