/*
 * Runs the broker as a child process whose results are read back from files, and speaks to its
 * pipe with hand-built bytes. The constructor only starts the process; the ready file tells when
 * clients can connect.
 */
#include "RunningBroker.h"

#include "FileContents.h"
#include "HalvexBrokerProtocol.h"
#include "ScopedTempFolder.h"

#include <windows.h>

namespace testing_support {
namespace {

// Least significant byte first: 300 (0x12C) becomes 2C 01 00 00. The explicit size keeps the zero
// bytes.
std::string lengthField(std::size_t length) {
    const char header[4] = {static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
                            static_cast<char>((length >> 16) & 0xFF), static_cast<char>((length >> 24) & 0xFF)};
    return std::string(header, sizeof header);
}

}  // namespace

RunningBroker::RunningBroker(const std::wstring& program, const std::wstring& folder, unsigned messages) {
    // One unique stem for all four files keeps two brokers in the same folder apart.
    const std::wstring stem = folder + uniqueName(L"broker");
    outputFile_ = stem + L"-received.txt";
    stdoutFile_ = stem + L"-stdout.txt";
    stderrFile_ = stem + L"-stderr.txt";
    readyFile_ = stem + L"-ready";
    process_ = std::make_unique<ChildProcess>(
        program,
        std::vector<std::wstring>{L"--output", outputFile_, L"--ready-file", readyFile_, L"--count",
                                  std::to_wstring(messages), L"--seconds", L"60"},
        stdoutFile_, stderrFile_);
}

bool RunningBroker::waitUntilReady() { return waitForReadyFile(readyFile_, *process_); }

bool waitForReadyFile(const std::wstring& path, ChildProcess& process, unsigned long timeoutMs) {
    // The process's own end is what is waited on between looks, so a process
    // that ends without getting ready is seen at once rather than after the
    // time-out.
    constexpr unsigned long kLookMs = 10;
    if (!process.started()) {
        return false;
    }
    for (unsigned long waited = 0; waited < timeoutMs; waited += kLookMs) {
        if (fileExists(path)) {
            return true;
        }
        // Any result but -1 means the process has ended. It may have made the file since the last
        // look, so the file decides.
        if (process.wait(kLookMs) != -1) {
            return fileExists(path);
        }
    }
    return fileExists(path);
}

std::string RunningBroker::output() const { return readText(outputFile_); }
std::string RunningBroker::standardOutput() const { return readText(stdoutFile_); }
std::string RunningBroker::standardError() const { return readText(stderrFile_); }

RawPipeClient::RawPipeClient() {
    // WaitNamedPipeW reserves nothing: another client can take the free instance first, so opening
    // is tried again, up to 100 times.
    for (int attempt = 0; attempt < 100 && !pipe_.valid(); ++attempt) {
        pipe_.reset(::CreateFileW(halvex_broker::kPipeName, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!pipe_.valid()) {
            pipe_.reset();
            ::WaitNamedPipeW(halvex_broker::kPipeName, 100);
        }
    }
}

bool RawPipeClient::write(const std::string& bytes) {
    DWORD written = 0;
    // A partial write counts as a failure.
    return ::WriteFile(pipe_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// Type "ab" with payload "xyz" gives 13 bytes: 02 00 00 00, "ab", 03 00 00 00, "xyz".
std::string brokerFrame(const std::string& type, const std::string& payload) {
    return lengthField(type.size()) + type + lengthField(payload.size()) + payload;
}

}  // namespace testing_support
