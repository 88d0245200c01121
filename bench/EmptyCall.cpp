// An out-of-line call that does nothing, with the shape of a logging call:
// the anchor for the cost of a call whose level is off.
#include "logging/Logger.h"

__attribute__((noinline)) void emptyLoggingCall(Logger* logger, const char* channel, const char* format, ...) {
    asm volatile("" : : "r"(logger), "r"(channel), "r"(format) : "memory");
}
