#pragma once

#include "HalvexMessage5.h"

#include "platform/CriticalSection.h"
#include "platform/UniqueHandle.h"

#include <atomic>
#include <memory>
#include <string>

namespace ormik::halvex::api5 {

// One connection to the broker's pipe. Frames are written whole, one at a
// time, each with a bounded wait; a connection whose write failed or timed
// out is broken for good and is replaced by the dispatcher.
class PipeConnection {
public:
    // Connects, or returns null when no broker serves the pipe. The broker
    // may identify the caller but never act as it.
    static std::shared_ptr<PipeConnection> open();

    PipeConnection(platform::UniqueHandle pipe, platform::UniqueHandle writeDone)
        : pipe_(std::move(pipe)), writeDone_(std::move(writeDone)) {}
    PipeConnection(const PipeConnection&) = delete;
    PipeConnection& operator=(const PipeConnection&) = delete;

    // HALVEX_MESSAGE_SUCCESS once the pipe took the whole frame within the
    // time-out, otherwise HALVEX_MESSAGE_SEND_FAILED and the connection is
    // broken.
    HalvexMessageErrorCode write(const std::string& frame);

    bool broken() const { return broken_.load(); }

private:
    platform::CriticalSection writeLock_;
    platform::UniqueHandle pipe_;
    platform::UniqueHandle writeDone_;
    std::atomic<bool> broken_{false};
};

// The frame for one message (see HalvexBrokerProtocol.h); false when a field
// is larger than the broker takes.
bool composeFrame(const char* type, const char* payload, std::string& frame);

}  // namespace ormik::halvex::api5
