// A library that holds one log target in a static, as the product does, so
// that a test can see what its end does at process exit.
#include "logging/targets/LogTargetDefault.h"

#include <memory>

namespace {

// Namespace scope: destroyed at the library's detach, after process exit has
// ended every other thread.
std::unique_ptr<yarv::LogTargetDefault> target;

}  // namespace

extern "C" __declspec(dllexport) void probeWrite(const wchar_t* bareName, const wchar_t* text) {
    if (!target) {
        target = std::make_unique<yarv::LogTargetDefault>();
        target->setName(L"QEL");
        if (!target->setLogFile(L"", bareName) || !target->initialize()) {
            return;
        }
    }
    target->writeWide(30, L"1", L"QEL", L"peer", nullptr, nullptr, nullptr, text, nullptr, 0);
}
