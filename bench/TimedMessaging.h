#pragma once

// The sender's seams, passed through to the real messaging library and clock
// while the moment of each step is written down, so that one send splits into
// its parts.
#include "Stopwatch.h"
#include "broadcast/MessagingPort.h"
#include "platform/Clock.h"

namespace bench {

// Milliseconds on the performance counter at each step of one send.
struct SendTimeline {
    double start = 0;
    double setConfigIn = 0;
    double getInstanceIn = 0;
    double getInstanceOut = 0;
    double firstReadyIn = 0;
    double firstReadyOut = 0;
    double sendIn = 0;
    double sendOut = 0;
    double pauseIn = 0;  // the last sleep: the pause after the send
    double pauseOut = 0;
    double releaseIn = 0;
    double releaseOut = 0;
    double end = 0;
    int readyQueries = 0;
    int sleeps = 0;
};

class TimedMessaging final : public halvex::MessagingPort, public platform::Clock {
public:
    explicit TimedMessaging(SendTimeline& timeline) : timeline_(timeline) {}

    int setConfig(const char* clientPrefix, const char* protocolVersion) override;
    int getInstance(Halvex5PortDispatcher** dispatcher) override;
    bool isReady(Halvex5PortDispatcher* dispatcher) override;
    const char* typePrefix() override { return real().typePrefix(); }
    int constructMessage(Halvex5PortMessageRoom& room, const char* type) override {
        return real().constructMessage(room, type);
    }
    int setPayload(Halvex5PortMessageRoom& room, const char* payload) override {
        return real().setPayload(room, payload);
    }
    int send(Halvex5PortDispatcher* dispatcher, Halvex5PortMessageRoom& room) override;
    void destroyMessage(Halvex5PortMessageRoom& room) override { real().destroyMessage(room); }
    void releaseInstance() override;

    std::uint64_t nowMs() const override { return platform::systemClock().nowMs(); }
    SYSTEMTIME localNow() const override { return platform::systemClock().localNow(); }
    std::uint64_t tickMs() const override { return platform::systemClock().tickMs(); }
    void sleepMs(unsigned long ms) const override;

private:
    static halvex::MessagingPort& real() { return halvex::halvex5Library(); }

    SendTimeline& timeline_;
};

}  // namespace bench
