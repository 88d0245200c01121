#pragma once

#include "broadcast/Halvex5Port.h"

namespace halvex {

// What the senders ask of the messaging library, one operation for each of
// its calls that they make. The real port reaches HalvexMessage5.dll through
// the C functions of Halvex5Port.h; tests hand the senders a scripted one.
// Results are the library's (0 is success) or the port's fault codes.
class MessagingPort {
public:
    virtual ~MessagingPort() = default;
    virtual int setConfig(const char* clientPrefix, const char* protocolVersion) = 0;
    virtual int getInstance(Halvex5PortDispatcher** dispatcher) = 0;
    virtual bool isReady(Halvex5PortDispatcher* dispatcher) = 0;
    virtual const char* typePrefix() = 0;
    virtual int constructMessage(Halvex5PortMessageRoom& room, const char* type) = 0;
    virtual int setPayload(Halvex5PortMessageRoom& room, const char* payload) = 0;
    virtual int send(Halvex5PortDispatcher* dispatcher, Halvex5PortMessageRoom& room) = 0;
    virtual void destroyMessage(Halvex5PortMessageRoom& room) = 0;
    virtual void releaseInstance() = 0;
};

// The library itself.
MessagingPort& halvex5Library();

}  // namespace halvex
