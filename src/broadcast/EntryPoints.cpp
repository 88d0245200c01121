// The library's exported entry points. Their result says only whether the
// request was accepted; everything after that is reported in the log.
#include "broadcast/BroadcastConstants.h"
#include "broadcast/StatusSenders.h"
#include "logging/LoggingCalls.h"

#include <string>

// No exception leaves an export. One can only be a failure to allocate (for
// the logger or the copied texts); the request is then not taken in and the
// call returns false.
extern "C" bool __cdecl broadcastHalvexEvent(const char* appId, const char* status, const char* callerId,
                                             const char* /*reserved1*/, const char* /*reserved2*/) {
    try {
        Logger* logger = getLogger();
        logger->configure(halvex::kEntryChannel);
        logTraceW(logger, halvex::kEntryChannelWide, halvex::kSigninArrived);
        if (status == nullptr) {
            logErrorW(logger, halvex::kEntryChannelWide, halvex::kSigninWithoutStatus);
            return false;
        }
        const std::string ownedStatus(status);
        if (appId == nullptr) {
            logInfoA(logger, halvex::kEntryChannel, halvex::kDefaultAppId);
        }
        const std::string ownedCallerId(callerId != nullptr ? callerId : "");
        sendHalvex5Message(ownedStatus, ownedCallerId);
        return true;
    } catch (...) {
        return false;
    }
}

extern "C" bool __cdecl broadcastHalvexEventForSignout(const char* /*appId*/, const char* status) {
    try {
        Logger* logger = getLogger();
        logger->configure(halvex::kEntryChannel);
        logTraceW(logger, halvex::kEntryChannelWide, halvex::kSignoutArrived);
        if (status == nullptr) {
            logErrorW(logger, halvex::kEntryChannelWide, halvex::kSignoutWithoutStatus);
            return false;
        }
        const std::string ownedStatus(status);
        sendHalvex5MessageForSignout(ownedStatus);
        return true;
    } catch (...) {
        return false;
    }
}
