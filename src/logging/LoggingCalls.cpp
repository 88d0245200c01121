/*
 * Generates the free logging functions from one macro: each drops a null logger, a null format or
 * a level whose flag is off, then gives its argument list to Logger::emitFormatted. The flags
 * start false, so a call writes nothing until configure() has raised the flag for its level.
 */
#include "logging/LoggingCalls.h"

#include "logging/LogLevel.h"

// One flag test before anything else: a disabled level costs nothing more.
#define HALVEX_LOGGING_CALL(name, Char, flag, level)                                                              \
    void name(Logger* logger, const Char* channelName, const Char* format, ...) {                                  \
        if (logger == nullptr || !logger->flag() || format == nullptr) {                                           \
            return;                                                                                                \
        }                                                                                                          \
        va_list args;                                                                                              \
        va_start(args, format);                                                                                    \
        logger->emitFormatted(level, channelName, format, args);                                                   \
        va_end(args);                                                                                              \
    }

// Flag and level have to agree in each line, since a mismatch would still compile: logWarnW tests
// warnEnabled and so must send LevelWarn.
HALVEX_LOGGING_CALL(logTraceA, char, traceEnabled, yarv::LevelTrace)
HALVEX_LOGGING_CALL(logInfoA, char, infoEnabled, yarv::LevelInfo)
HALVEX_LOGGING_CALL(logErrorA, char, errorEnabled, yarv::LevelError)
HALVEX_LOGGING_CALL(logTraceW, wchar_t, traceEnabled, yarv::LevelTrace)
HALVEX_LOGGING_CALL(logWarnW, wchar_t, warnEnabled, yarv::LevelWarn)
HALVEX_LOGGING_CALL(logErrorW, wchar_t, errorEnabled, yarv::LevelError)

#undef HALVEX_LOGGING_CALL
