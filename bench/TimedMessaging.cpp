#include "TimedMessaging.h"

namespace bench {

using ormik::halvex::api5::IHalvexMessageDispatcher;

HalvexMessageErrorCode TimedDispatcher::Send(ormik::halvex::api5::SuiteMessage& message) {
    timeline_.sendIn = counterMs();
    const HalvexMessageErrorCode result = real_.Send(message);
    timeline_.sendOut = counterMs();
    return result;
}

bool TimedDispatcher::IsReady() {
    const double in = counterMs();
    const bool ready = real_.IsReady();
    if (timeline_.readyQueries++ == 0) {
        timeline_.firstReadyIn = in;
        timeline_.firstReadyOut = counterMs();
    }
    return ready;
}

HalvexMessageErrorCode TimedMessaging::setConfig(const char* clientPrefix, const char* protocolVersion) {
    timeline_.setConfigIn = counterMs();
    return halvex::halvex5Library().setConfig(clientPrefix, protocolVersion);
}

HalvexMessageErrorCode TimedMessaging::getInstance(IHalvexMessageDispatcher** dispatcher) {
    timeline_.getInstanceIn = counterMs();
    IHalvexMessageDispatcher* real = nullptr;
    const HalvexMessageErrorCode result = halvex::halvex5Library().getInstance(&real);
    if (result == HALVEX_MESSAGE_SUCCESS && real != nullptr) {
        dispatcher_ = std::make_unique<TimedDispatcher>(*real, timeline_);
        *dispatcher = dispatcher_.get();
    } else {
        *dispatcher = real;
    }
    timeline_.getInstanceOut = counterMs();
    return result;
}

void TimedMessaging::releaseInstance() {
    timeline_.releaseIn = counterMs();
    halvex::halvex5Library().releaseInstance();
    timeline_.releaseOut = counterMs();
}

void TimedMessaging::sleepMs(unsigned long ms) const {
    ++timeline_.sleeps;
    timeline_.pauseIn = counterMs();
    platform::systemClock().sleepMs(ms);
    timeline_.pauseOut = counterMs();
}

}  // namespace bench
