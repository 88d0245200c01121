/*
 * Passes the senders' requests on to the C functions of the port through one shared, stateless
 * object. Results and fault codes come back unchanged, so the caller has to read them and keep the
 * order: configure, get an instance, construct, fill and send a message, destroy it, release the
 * instance.
 */
#include "broadcast/MessagingPort.h"

namespace halvex {
namespace {

class Halvex5Library final : public MessagingPort {
public:
    int setConfig(const char* clientPrefix, const char* protocolVersion) override {
        return halvex5PortSetConfig(clientPrefix, protocolVersion);
    }
    int getInstance(Halvex5PortDispatcher** dispatcher) override { return halvex5PortGetInstance(dispatcher); }
    // A fault during the query also reads as not ready, since the port answers 0 for both.
    bool isReady(Halvex5PortDispatcher* dispatcher) override { return halvex5PortIsReady(dispatcher) != 0; }
    const char* typePrefix() override { return halvex5PortTypePrefix(); }
    int constructMessage(Halvex5PortMessageRoom& room, const char* type) override {
        return halvex5PortConstructMessage(&room, type);
    }
    int setPayload(Halvex5PortMessageRoom& room, const char* payload) override {
        return halvex5PortSetPayload(&room, payload);
    }
    int send(Halvex5PortDispatcher* dispatcher, Halvex5PortMessageRoom& room) override {
        return halvex5PortSend(dispatcher, &room);
    }
    // Only for a room whose constructMessage returned 0; otherwise there is no object there to
    // destroy.
    void destroyMessage(Halvex5PortMessageRoom& room) override { halvex5PortDestroyMessage(&room); }
    void releaseInstance() override { halvex5PortReleaseInstance(); }
};

// At namespace scope: a function-local static would need the compiler's
// guard, whose lock outlives the module.
Halvex5Library theHalvex5Library;

}  // namespace

MessagingPort& halvex5Library() { return theHalvex5Library; }

}  // namespace halvex
