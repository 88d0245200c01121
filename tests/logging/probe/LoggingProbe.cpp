// A DLL built from the logging code alone, to show its life inside a host:
// nothing runs at load, the logger comes up on first use and goes at unload.
#include "logging/LoggingCalls.h"

extern "C" __cdecl void probeLog(const char* channel, const char* message) {
    Logger* logger = getLogger();
    logger->configure(channel);
    logInfoA(logger, channel, "%s", message);
}
