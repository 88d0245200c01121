#include "broadcast/MessagingPort.h"

namespace halvex {
namespace {

using ormik::halvex::api5::IHalvexMessageDispatcher;

class Halvex5Library final : public MessagingPort {
public:
    HalvexMessageErrorCode setConfig(const char* clientPrefix, const char* protocolVersion) override {
        return IHalvexMessageDispatcher::SetConfig(clientPrefix, protocolVersion);
    }
    HalvexMessageErrorCode getInstance(IHalvexMessageDispatcher** dispatcher) override {
        return IHalvexMessageDispatcher::GetInstance(dispatcher);
    }
    void releaseInstance() override { IHalvexMessageDispatcher::ReleaseInstance(); }
};

// At namespace scope: a function-local static would need the compiler's
// guard, whose lock outlives the module.
Halvex5Library theHalvex5Library;

}  // namespace

MessagingPort& halvex5Library() { return theHalvex5Library; }

}  // namespace halvex
