/*
 * Takes counter readings around the steps of one send and writes them into the caller's
 * SendTimeline, while the real library and the system clock do the work and their results go back
 * unchanged. A repeated step overwrites its earlier readings, except the readiness query.
 */
#include "TimedMessaging.h"

namespace bench {

int TimedMessaging::setConfig(const char* clientPrefix, const char* protocolVersion) {
    timeline_.setConfigIn = counterMs();
    return real().setConfig(clientPrefix, protocolVersion);
}

int TimedMessaging::getInstance(Halvex5PortDispatcher** dispatcher) {
    timeline_.getInstanceIn = counterMs();
    const int result = real().getInstance(dispatcher);
    timeline_.getInstanceOut = counterMs();
    return result;
}

bool TimedMessaging::isReady(Halvex5PortDispatcher* dispatcher) {
    const double in = counterMs();
    const bool ready = real().isReady(dispatcher);
    // Later polls only raise the count, so a value other than 1 tells the caller that the
    // dispatcher was not ready at once.
    if (timeline_.readyQueries++ == 0) {
        timeline_.firstReadyIn = in;
        timeline_.firstReadyOut = counterMs();
    }
    return ready;
}

int TimedMessaging::send(Halvex5PortDispatcher* dispatcher, Halvex5PortMessageRoom& room) {
    timeline_.sendIn = counterMs();
    const int result = real().send(dispatcher, room);
    timeline_.sendOut = counterMs();
    return result;
}

void TimedMessaging::releaseInstance() {
    timeline_.releaseIn = counterMs();
    real().releaseInstance();
    timeline_.releaseOut = counterMs();
}

// A const method may write here because timeline_ is a reference.
void TimedMessaging::sleepMs(unsigned long ms) const {
    ++timeline_.sleeps;
    timeline_.pauseIn = counterMs();
    platform::systemClock().sleepMs(ms);
    timeline_.pauseOut = counterMs();
}

}  // namespace bench
