#pragma once

#include "logging/Logger.h"

// printf-style logging at one level each. A call whose level flag is off
// returns at once; otherwise the message is formatted here (cut at 1022
// characters) and written as it stands. `logger` comes from getLogger();
// `channelName` appears as the record's fourth context.
void logTraceA(Logger* logger, const char* channelName, const char* format, ...);
void logInfoA(Logger* logger, const char* channelName, const char* format, ...);
void logErrorA(Logger* logger, const char* channelName, const char* format, ...);
void logTraceW(Logger* logger, const wchar_t* channelName, const wchar_t* format, ...);
void logWarnW(Logger* logger, const wchar_t* channelName, const wchar_t* format, ...);
void logErrorW(Logger* logger, const wchar_t* channelName, const wchar_t* format, ...);
