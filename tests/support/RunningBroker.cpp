#include "RunningBroker.h"

#include "FileContents.h"
#include "HalvexBrokerProtocol.h"
#include "ScopedTempFolder.h"

#include <windows.h>

#include <sstream>

namespace testing_support {
namespace {

std::string lengthField(std::size_t length) {
    const char header[4] = {static_cast<char>(length & 0xFF), static_cast<char>((length >> 8) & 0xFF),
                            static_cast<char>((length >> 16) & 0xFF), static_cast<char>((length >> 24) & 0xFF)};
    return std::string(header, sizeof header);
}

}  // namespace

RunningBroker::RunningBroker(const std::wstring& program, const std::wstring& folder, unsigned messages) {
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

bool RunningBroker::waitUntilReady() {
    for (int i = 0; i < 600; ++i) {
        if (fileExists(readyFile_)) {
            return true;
        }
        if (process_->wait(10) != -1) {
            return false;
        }
    }
    return false;
}

std::string RunningBroker::output() const { return readText(outputFile_); }
std::string RunningBroker::standardOutput() const { return readText(stdoutFile_); }
std::string RunningBroker::standardError() const { return readText(stderrFile_); }

RawPipeClient::RawPipeClient() {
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
    return ::WriteFile(pipe_.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

std::string brokerFrame(const std::string& type, const std::string& payload) {
    return lengthField(type.size()) + type + lengthField(payload.size()) + payload;
}

std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace testing_support
