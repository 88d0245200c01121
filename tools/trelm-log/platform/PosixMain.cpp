// The native program: standard streams, the current folder, sleeping polls.
#include "ReaderApp.h"

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

// Output arrives in large pieces already; it goes straight to the descriptor.
void writeAll(int descriptor, std::string_view bytes) {
    // write() may take only part of the bytes, so the rest is offered again.
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        // A signal came before anything was written, so the same bytes are tried again.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // Other errors end the output silently; what is left is dropped.
        if (written <= 0) {
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

class DescriptorConsole final : public trelm::Console {
public:
    void writeOut(std::string_view utf8) override { writeAll(STDOUT_FILENO, utf8); }
    void writeError(std::string_view utf8) override { writeAll(STDERR_FILENO, utf8); }
};

class PosixPlatform final : public trelm::ReaderPlatform {
public:
    std::string defaultFolder() override { return "."; }
    bool outputIsTerminal() override { return ::isatty(STDOUT_FILENO) == 1; }
    // A variable that is set but empty does not count as a request.
    bool noColourRequested() override {
        const char* value = std::getenv("NO_COLOR");
        return value != nullptr && value[0] != '\0';
    }
    // Sleeps the whole time and always reports true.
    bool pause(unsigned milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return true;
    }
};

}  // namespace

int main(int argc, char** argv) {
    DescriptorConsole console;
    PosixPlatform platform;
    // The program's own name, argv[0], is not passed on.
    return trelm::runReader(std::vector<std::string>(argv + 1, argv + argc), console, platform);
}
