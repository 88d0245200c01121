#pragma once

#include "ChildProcess.h"
#include "TextLines.h"

#include "platform/UniqueHandle.h"

#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// The stand-in broker as a child process, its standard output, standard
// error and --output file kept apart in `folder` (with a trailing
// backslash), stopping after `messages` messages or 60 seconds.
class RunningBroker {
public:
    RunningBroker(const std::wstring& program, const std::wstring& folder, unsigned messages);

    // Waits until the broker serves the pipe; false when it ended first.
    bool waitUntilReady();
    // The exit code once it has stopped, or -1.
    long wait() { return process_->wait(); }

    std::string output() const;        // the --output file
    std::string standardOutput() const;
    std::string standardError() const;

private:
    std::wstring outputFile_;
    std::wstring stdoutFile_;
    std::wstring stderrFile_;
    std::wstring readyFile_;
    std::unique_ptr<ChildProcess> process_;
};

// A client of the broker's pipe that writes raw bytes, to play a client
// that misbehaves.
class RawPipeClient {
public:
    // Connects, waiting for a free instance of the pipe for a while.
    RawPipeClient();
    bool connected() const { return pipe_.valid(); }
    bool write(const std::string& bytes);
    void close() { pipe_.reset(); }

private:
    platform::UniqueHandle pipe_;
};

// One frame as the messaging library sends it.
std::string brokerFrame(const std::string& type, const std::string& payload);

// Waits until `process` has made the file at `path`, the sign that it is
// ready; false when it ended first or did not within `timeoutMs`.
bool waitForReadyFile(const std::wstring& path, ChildProcess& process, unsigned long timeoutMs = 60000);

}  // namespace testing_support
