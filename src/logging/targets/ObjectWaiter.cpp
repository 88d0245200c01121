#include "logging/targets/ObjectWaiter.h"

#include "platform/PreciseWait.h"

namespace yarv::targets {
namespace {

// Ends within its time whatever the system's timer resolution.
class SystemMutexWaiter final : public ObjectWaiter {
public:
    DWORD wait(HANDLE mutex, unsigned long timeoutMs) const override {
        return platform::waitWithin(mutex, timeoutMs, platform::systemWaitPrimitives());
    }
};

class PlainSystemWaiter final : public ObjectWaiter {
public:
    DWORD wait(HANDLE object, unsigned long timeoutMs) const override {
        return ::WaitForSingleObject(object, timeoutMs);
    }
};

// Namespace scope: no guard of a function-local static to leak at unload.
const SystemMutexWaiter kSystemWaiter;
const PlainSystemWaiter kPlainWaiter;

}  // namespace

const ObjectWaiter& systemMutexWaiter() { return kSystemWaiter; }
const ObjectWaiter& plainSystemWaiter() { return kPlainWaiter; }

}  // namespace yarv::targets
