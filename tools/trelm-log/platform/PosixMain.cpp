// The native program: standard streams, the current folder, sleeping polls.
#include "ReaderApp.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <unistd.h>

namespace {

class StdioConsole final : public trelm::Console {
public:
    void writeOut(std::string_view utf8) override {
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
        std::fflush(stdout);
    }
    void writeError(std::string_view utf8) override {
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
        std::fflush(stderr);
    }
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
};

}  // namespace

int main(int argc, char** argv) {
    StdioConsole console;
    PosixPlatform platform;
    return trelm::runReader(std::vector<std::string>(argv + 1, argv + argc), console, platform);
}
