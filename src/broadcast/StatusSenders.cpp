#include "broadcast/StatusSenders.h"

#include "broadcast/BroadcastConstants.h"
#include "broadcast/BrokerCheck.h"
#include "broadcast/StatusPayload.h"
#include "logging/LoggingCalls.h"

namespace halvex {
namespace {

// Matches a successful getInstance with exactly one releaseInstance, also
// when composing the message throws.
class DispatcherLease {
public:
    explicit DispatcherLease(MessagingPort& messaging) : messaging_(messaging) {}
    ~DispatcherLease() { release(); }
    DispatcherLease(const DispatcherLease&) = delete;
    DispatcherLease& operator=(const DispatcherLease&) = delete;

    int acquire() {
        const int result = messaging_.getInstance(&dispatcher_);
        held_ = result == kLibrarySuccess;
        return result;
    }
    Halvex5PortDispatcher* dispatcher() const { return dispatcher_; }
    void release() {
        if (held_) {
            held_ = false;
            messaging_.releaseInstance();
        }
        dispatcher_ = nullptr;
    }

private:
    MessagingPort& messaging_;
    Halvex5PortDispatcher* dispatcher_ = nullptr;
    bool held_ = false;
};

// The library's message, held in the sender's own storage; destroyed once,
// and only when the library made it.
class HeldMessage {
public:
    explicit HeldMessage(MessagingPort& messaging) : messaging_(messaging) {}
    ~HeldMessage() {
        if (made_) {
            messaging_.destroyMessage(room_);
        }
    }
    HeldMessage(const HeldMessage&) = delete;
    HeldMessage& operator=(const HeldMessage&) = delete;

    int construct(const std::string& type) {
        const int result = messaging_.constructMessage(room_, type.c_str());
        made_ = result == kLibrarySuccess;
        return result;
    }
    Halvex5PortMessageRoom& room() { return room_; }

private:
    MessagingPort& messaging_;
    Halvex5PortMessageRoom room_ = {};
    bool made_ = false;
};

// Up to 21 queries with 50 ms between them; the answer is not acted upon.
void waitUntilReady(MessagingPort& messaging, Halvex5PortDispatcher* dispatcher, const platform::Clock& clock) {
    bool ready = messaging.isReady(dispatcher);
    for (int retries = 0; !ready && retries < kReadinessRetries; ++retries) {
        clock.sleepMs(kReadinessPollMs);
        ready = messaging.isReady(dispatcher);
    }
}

// The message type: the library's prefix, then the kind's type name. The
// type string lives only until the message is made, which copies it.
std::string messageType(const MessageKind& kind, MessagingPort& messaging) {
    const char* prefix = messaging.typePrefix();
    return std::string(prefix != nullptr ? prefix : "") + kind.typeName;
}

void sendStatus(const MessageKind& kind, const std::string& payload, MessagingPort& messaging,
                const platform::Clock& clock) {
    Logger* logger = getLogger();
    logger->configure(kSenderChannel);
    if (checkIPCBrokerInstallation() != kBrokerFound) {
        logErrorA(logger, kSenderChannel, "%s", kind.notInstalledLine);
        return;
    }
    messaging.setConfig(kClientPrefix, kProtocolVersion);
    DispatcherLease lease(messaging);
    const int acquired = lease.acquire();
    if (acquired != kLibrarySuccess || lease.dispatcher() == nullptr) {
        logWarnW(logger, kSenderChannelWide, kNoDispatcherFormat, acquired);
        return;
    }
    waitUntilReady(messaging, lease.dispatcher(), clock);

    // A message the library could not make, or whose payload it could not
    // take (it faulted), is not sent; that is logged as a failed send.
    HeldMessage message(messaging);
    int sent = message.construct(messageType(kind, messaging));
    if (sent == kLibrarySuccess) {
        sent = messaging.setPayload(message.room(), payload.c_str());
    }
    if (sent == kLibrarySuccess) {
        sent = messaging.send(lease.dispatcher(), message.room());
    }
    if (sent != kLibrarySuccess) {
        logWarnW(logger, kSenderChannelWide, kind.sendFailedFormat, sent);
    } else {
        logTraceA(logger, kSenderChannel, kPayloadSentFormat, payload.c_str());
    }
    clock.sleepMs(kAfterSendPauseMs);
    lease.release();
}

// The senders report nothing to their caller, not even a failure to
// compose the payload or to log: whatever came of it, the request was taken
// in. The lease still matches the acquisition when something throws.
template <typename Compose>
void composeAndSend(const MessageKind& kind, Compose compose, MessagingPort& messaging,
                    const platform::Clock& clock) noexcept {
    try {
        sendStatus(kind, compose(), messaging, clock);
    } catch (...) {
    }
}

}  // namespace

void sendHalvex5Message(const std::string& status, const std::string& callerId, MessagingPort& messaging,
                        const platform::Clock& clock) noexcept {
    composeAndSend(kSigninStatus, [&] { return signinPayload(status, callerId); }, messaging, clock);
}

void sendHalvex5MessageForSignout(const std::string& status, MessagingPort& messaging,
                                  const platform::Clock& clock) noexcept {
    composeAndSend(kSignoutStatus, [&] { return signoutPayload(status); }, messaging, clock);
}

}  // namespace halvex

void sendHalvex5Message(const std::string& status, const std::string& callerId) noexcept {
    halvex::sendHalvex5Message(status, callerId, halvex::halvex5Library(), platform::systemClock());
}

void sendHalvex5MessageForSignout(const std::string& status) noexcept {
    halvex::sendHalvex5MessageForSignout(status, halvex::halvex5Library(), platform::systemClock());
}
