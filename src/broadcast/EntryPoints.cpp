// The library's exported entry points. Their result says only whether the
// request was accepted; everything after that is reported in the log.
//
// The published header is included so that the compiler holds these
// definitions to the prototypes that hosts are built against; the exports
// themselves are named by the .def file.
#define HALVEX_EVENT_DISPATCHER_BUILD
#include "HalvexEventDispatcher.h"

#include "broadcast/BroadcastConstants.h"
#include "broadcast/StatusSenders.h"
#include "logging/LoggingCalls.h"

#include <string>

namespace {

// Taking a request in can only fail by running out of memory (for the
// logger or the copied texts); it is then not taken in and the call returns
// false. Once the sender has run, the request was taken in, whatever the
// sender met: it throws nothing.
bool takeSignin(const char* appId, const char* status, const char* callerId, std::string& ownedStatus,
                std::string& ownedCallerId) noexcept {
    try {
        Logger* logger = getLogger();
        logger->configure(halvex::kEntryChannel);
        logTraceW(logger, halvex::kEntryChannelWide, halvex::kSigninArrived);
        if (status == nullptr) {
            logErrorW(logger, halvex::kEntryChannelWide, halvex::kSigninWithoutStatus);
            return false;
        }
        ownedStatus = status;
        if (appId == nullptr) {
            logInfoA(logger, halvex::kEntryChannel, halvex::kDefaultAppId);
        }
        if (callerId != nullptr) {
            ownedCallerId = callerId;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool takeSignout(const char* status, std::string& ownedStatus) noexcept {
    try {
        Logger* logger = getLogger();
        logger->configure(halvex::kEntryChannel);
        logTraceW(logger, halvex::kEntryChannelWide, halvex::kSignoutArrived);
        if (status == nullptr) {
            logErrorW(logger, halvex::kEntryChannelWide, halvex::kSignoutWithoutStatus);
            return false;
        }
        ownedStatus = status;
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

extern "C" bool __cdecl broadcastHalvexEvent(const char* appId, const char* status, const char* callerId,
                                             const char* /*reserved1*/, const char* /*reserved2*/) {
    std::string ownedStatus;
    std::string ownedCallerId;
    if (!takeSignin(appId, status, callerId, ownedStatus, ownedCallerId)) {
        return false;
    }
    sendHalvex5Message(ownedStatus, ownedCallerId);
    return true;
}

extern "C" bool __cdecl broadcastHalvexEventForSignout(const char* /*appId*/, const char* status) {
    std::string ownedStatus;
    if (!takeSignout(status, ownedStatus)) {
        return false;
    }
    sendHalvex5MessageForSignout(ownedStatus);
    return true;
}
