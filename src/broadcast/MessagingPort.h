#pragma once

#include "HalvexMessage5.h"

namespace halvex {

// The messaging library's static calls, as the senders make them. The real
// port calls HalvexMessage5.dll; tests hand the senders a scripted one.
class MessagingPort {
public:
    virtual ~MessagingPort() = default;
    virtual HalvexMessageErrorCode setConfig(const char* clientPrefix, const char* protocolVersion) = 0;
    virtual HalvexMessageErrorCode getInstance(ormik::halvex::api5::IHalvexMessageDispatcher** dispatcher) = 0;
    virtual void releaseInstance() = 0;
};

// The library itself.
MessagingPort& halvex5Library();

}  // namespace halvex
