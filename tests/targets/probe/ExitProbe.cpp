// A library that holds one log target in a static, as the product does, so
// that a test can see what its end does at process exit.
#include "logging/targets/LogTargetDefault.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <memory>

namespace {

// Namespace scope: destroyed at the library's detach, after process exit has
// ended every other thread.
struct Probe {
    ~Probe() {
        // The target's end is next: a peer holding the log's mutex may let go now.
        if (ending.valid()) {
            ::SetEvent(ending.get());
        }
        target.reset();
    }
    std::unique_ptr<yarv::LogTargetDefault> target;
    platform::UniqueHandle ending;
};

Probe probe;

}  // namespace

extern "C" __declspec(dllexport) void probeWrite(const wchar_t* bareName, const wchar_t* text) {
    if (!probe.target) {
        probe.target = std::make_unique<yarv::LogTargetDefault>();
        probe.target->setName(L"QEL");
        if (!probe.target->setLogFile(L"", bareName) || !probe.target->initialize()) {
            return;
        }
    }
    probe.target->writeWide(30, L"1", L"QEL", L"peer", nullptr, nullptr, nullptr, text, nullptr, 0);
}

// The event to set when the library's end begins, just before its target's.
extern "C" __declspec(dllexport) void probeSignalAtEnd(const wchar_t* eventName) {
    probe.ending.reset(::OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName));
}
