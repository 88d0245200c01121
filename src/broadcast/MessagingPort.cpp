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

}  // namespace

MessagingPort& halvex5Library() {
    static Halvex5Library library;
    return library;
}

}  // namespace halvex
