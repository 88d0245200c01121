#pragma once

// The stand-in broker, installed where the broker check looks for it
// (CommonProgramFiles(x86) names a folder of the bench's own) and started
// from there to take a known number of messages.
#include "platform/UniqueHandle.h"

#include <string>
#include <vector>

namespace bench {

class BrokerStandIn {
public:
    // Copies OrmikIPCBroker.exe from the program's folder below `folder` and
    // points CommonProgramFiles(x86) and CommonProgramFiles there.
    explicit BrokerStandIn(const std::wstring& folder);
    ~BrokerStandIn();
    BrokerStandIn(const BrokerStandIn&) = delete;
    BrokerStandIn& operator=(const BrokerStandIn&) = delete;

    bool installed() const { return installed_; }
    // Starts the broker for `messages` messages (and at most `seconds`);
    // true once it serves its pipe.
    bool start(unsigned long messages, unsigned long seconds);
    // Waits for the broker to stop after its count; the messages it wrote
    // down, one JSON line each.
    std::vector<std::string> finish(unsigned long timeoutMs);

private:
    std::wstring folder_;
    std::wstring executable_;
    bool installed_ = false;
    platform::UniqueHandle process_;
};

// The folder of the running program, with a trailing backslash.
std::wstring programFolder();

}  // namespace bench
