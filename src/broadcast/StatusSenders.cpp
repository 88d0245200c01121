#include "broadcast/StatusSenders.h"

#include "broadcast/BroadcastConstants.h"
#include "broadcast/BrokerCheck.h"
#include "broadcast/StatusPayload.h"
#include "logging/LoggingCalls.h"

namespace halvex {
namespace {

using ormik::halvex::api5::IHalvexMessageDispatcher;
using ormik::halvex::api5::SuiteMessage;

// Matches a successful getInstance with exactly one releaseInstance, also
// when composing the message throws.
class DispatcherLease {
public:
    explicit DispatcherLease(MessagingPort& messaging) : messaging_(messaging) {}
    ~DispatcherLease() { release(); }
    DispatcherLease(const DispatcherLease&) = delete;
    DispatcherLease& operator=(const DispatcherLease&) = delete;

    HalvexMessageErrorCode acquire() {
        const HalvexMessageErrorCode result = messaging_.getInstance(&dispatcher_);
        held_ = result == HALVEX_MESSAGE_SUCCESS;
        return result;
    }
    IHalvexMessageDispatcher* dispatcher() const { return dispatcher_; }
    void release() {
        if (held_) {
            held_ = false;
            messaging_.releaseInstance();
        }
        dispatcher_ = nullptr;
    }

private:
    MessagingPort& messaging_;
    IHalvexMessageDispatcher* dispatcher_ = nullptr;
    bool held_ = false;
};

// Up to 21 queries with 50 ms between them; the answer is not acted upon.
void waitUntilReady(IHalvexMessageDispatcher& dispatcher, const platform::Clock& clock) {
    bool ready = dispatcher.IsReady();
    for (int retries = 0; !ready && retries < kReadinessRetries; ++retries) {
        clock.sleepMs(kReadinessPollMs);
        ready = dispatcher.IsReady();
    }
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
    const HalvexMessageErrorCode acquired = lease.acquire();
    if (acquired != HALVEX_MESSAGE_SUCCESS || lease.dispatcher() == nullptr) {
        logWarnW(logger, kSenderChannelWide, kNoDispatcherFormat, static_cast<int>(acquired));
        return;
    }
    waitUntilReady(*lease.dispatcher(), clock);

    SuiteMessage message((std::string(SuiteMessage::TYPE_PREFIX) + kind.typeName).c_str());
    message.SetPayload(payload.c_str());
    const HalvexMessageErrorCode sent = lease.dispatcher()->Send(message);
    if (sent != HALVEX_MESSAGE_SUCCESS) {
        logWarnW(logger, kSenderChannelWide, kind.sendFailedFormat, static_cast<int>(sent));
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
