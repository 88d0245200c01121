// The native program: standard streams, the current folder, sleeping polls.
#include "app/ReaderApp.h"
#include "BundleUnpacker.h"
#include "GzipStream.h"

#include <chrono>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

namespace {

// Standard output was closed by its reader (`| head`, a pager that quit):
// the run ends there, through every destructor, so that a bundle's
// temporary folder goes with it.
struct OutputClosed {};

// Output arrives in large pieces already; it goes straight to the descriptor.
void writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && errno == EPIPE && descriptor == STDOUT_FILENO) {
            throw OutputClosed{};
        }
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

class DescriptorConsole final : public trelm::Console {
public:
    // Once its reader is gone, what is left to write is dropped, said once by throwing.
    void writeOut(std::string_view utf8) override {
        if (closed_) {
            return;
        }
        try {
            writeAll(STDOUT_FILENO, utf8);
        } catch (const OutputClosed&) {
            closed_ = true;
            throw;
        }
    }
    void writeError(std::string_view utf8) override { writeAll(STDERR_FILENO, utf8); }

private:
    bool closed_ = false;
};

class PosixPlatform final : public trelm::ReaderPlatform {
public:
    std::string defaultFolder() override { return "."; }
    bool outputIsTerminal() override { return ::isatty(STDOUT_FILENO) == 1; }
    bool noColourRequested() override {
        const char* value = std::getenv("NO_COLOR");
        return value != nullptr && value[0] != '\0';
    }
    bool pause(unsigned milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return true;
    }
    bool unpackBundle(const std::filesystem::path& bundle, std::filesystem::path& unpacked, std::string& message,
                      std::vector<std::string>& notes) override {
        return bundles_.unpack(bundle, unpacked, message, notes);
    }
    std::shared_ptr<trelm::SourceStream> streamOf(const std::filesystem::path& bundle) override {
        return trelm::GzipStream::isSingleFile(bundle) ? std::make_shared<trelm::GzipStream>(bundle) : nullptr;
    }
    std::int64_t unixNowMs() override {
        timeval now{};
        ::gettimeofday(&now, nullptr);
        return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000;
    }
    trelm::LogTime localTimeAt(std::int64_t unixMs) override {
        std::tm parts{};
        const std::time_t seconds = static_cast<std::time_t>(unixMs / 1000 - (unixMs % 1000 < 0 ? 1 : 0));
        ::localtime_r(&seconds, &parts);
        return trelm::timeFromParts(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                                    parts.tm_sec, static_cast<int>(((unixMs % 1000) + 1000) % 1000));
    }
    trelm::LogTime localNow() override {
        timeval now{};
        ::gettimeofday(&now, nullptr);
        std::tm parts{};
        const std::time_t seconds = now.tv_sec;
        ::localtime_r(&seconds, &parts);
        return trelm::timeFromParts(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min,
                                    parts.tm_sec, static_cast<int>(now.tv_usec / 1000));
    }

private:
    trelm::BundleUnpacker bundles_;  // its folders go with it
};

}  // namespace

int main(int argc, char** argv) {
    // A closed pipe is said by write's EPIPE, not by a signal that would end
    // the process before anything is cleaned up.
    ::signal(SIGPIPE, SIG_IGN);
    bool closed = false;
    int code = 0;
    {
        DescriptorConsole console;
        PosixPlatform platform;
        try {
            code = trelm::runReader(std::vector<std::string>(argv + 1, argv + argc), console, platform);
        } catch (const OutputClosed&) {
            closed = true;
        }
    }
    if (closed) {
        // Ended as a writer to a closed pipe ends, now that nothing is left behind.
        ::signal(SIGPIPE, SIG_DFL);
        ::raise(SIGPIPE);
    }
    return code;
}
