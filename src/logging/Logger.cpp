/*
 * Records reach the target registry by two routes. The variadic members of yarv::Logger pass
 * format and arguments on unformatted through logV, while emitFormatted finishes the message first
 * and dispatches it with a null argument list. Construction is ordered: the base class obtains the
 * registry and its key, then the derived class sets up the default target and registers it.
 * configure() may run again later, raising level flags and swapping the channel pointer that
 * concurrent records read without a lock.
 */
#include "logging/Logger.h"

#include "logformat/LogFormat.h"
#include "logging/LogLevel.h"
#include "logging/LoggingConstants.h"
#include "logging/targets/LogTargetDefault.h"
#include "platform/ProcessWide.h"
#include "platform/TextConversion.h"

#include <windows.h>
#include <shlwapi.h>

#include <cstdio>

namespace yarv {

// The variadic operations start their argument list and go through logV.
#define YARV_FORWARD_TO_LOGV(level, context5, context6)                                                            \
    do {                                                                                                           \
        if (format == nullptr) {                                                                                   \
            return;                                                                                                \
        }                                                                                                          \
        va_list args;                                                                                              \
        va_start(args, format);                                                                                    \
        this->logV(level, context5, context6, format, args);                                                       \
        va_end(args);                                                                                              \
    } while (false)

namespace {
const char kNoText[] = "";
const wchar_t kNoWideText[] = L"";

// Replaces a null context with the given empty text, so the variadic calls pass no null as
// context5 or context6. A direct logV call gets no such replacement.
template <typename Char>
const Char* orEmpty(const Char* text, const Char* empty) {
    return text != nullptr ? text : empty;
}
}  // namespace

Logger::Logger() : registry_(nullptr) {
    channels_.push_back(std::make_unique<const std::wstring>());
    // channel() dereferences channel_ without a null test, so the empty first entry is stored
    // before anything can log.
    channel_.store(channels_.front().get(), std::memory_order_release);
    platform::utf8ToWide(logging::kTargetChannelKeyUtf8, targetChannelKey_);
    registry_ = getLogTargetRegistry();
}

Logger::~Logger() = default;

// An equal name reuses its stored text, so setting A, B, A adds two entries, not three. Growing
// the vector moves the unique_ptrs but not the strings, so pointers held by other threads stay
// valid.
const std::wstring* Logger::setChannel(const std::wstring& name) {
    platform::CriticalSectionLock lock(channelsLock_);
    const std::wstring* found = nullptr;
    for (const auto& known : channels_) {
        if (*known == name) {
            found = known.get();
            break;
        }
    }
    if (found == nullptr) {
        channels_.push_back(std::make_unique<const std::wstring>(name));
        found = channels_.back().get();
    }
    // The release store pairs with the acquire load in channel(): a reader that sees the new
    // pointer also sees the finished string.
    channel_.store(found, std::memory_order_release);
    return found;
}

void Logger::trace(const char* format, ...) { YARV_FORWARD_TO_LOGV(LevelTrace, kNoText, kNoText); }
void Logger::trace(const wchar_t* format, ...) { YARV_FORWARD_TO_LOGV(LevelTrace, kNoWideText, kNoWideText); }
void Logger::debug(const char* format, ...) { YARV_FORWARD_TO_LOGV(LevelDebug, kNoText, kNoText); }
void Logger::debug(const wchar_t* format, ...) { YARV_FORWARD_TO_LOGV(LevelDebug, kNoWideText, kNoWideText); }
void Logger::info(const char* format, ...) { YARV_FORWARD_TO_LOGV(LevelInfo, kNoText, kNoText); }
void Logger::info(const wchar_t* format, ...) { YARV_FORWARD_TO_LOGV(LevelInfo, kNoWideText, kNoWideText); }

void Logger::warn(const char* context5, const char* format, ...) {
    YARV_FORWARD_TO_LOGV(LevelWarn, orEmpty(context5, kNoText), kNoText);
}
void Logger::warn(const wchar_t* context5, const wchar_t* format, ...) {
    YARV_FORWARD_TO_LOGV(LevelWarn, orEmpty(context5, kNoWideText), kNoWideText);
}
void Logger::error(const char* context5, const char* format, ...) {
    YARV_FORWARD_TO_LOGV(LevelError, orEmpty(context5, kNoText), kNoText);
}
void Logger::error(const wchar_t* context5, const wchar_t* format, ...) {
    YARV_FORWARD_TO_LOGV(LevelError, orEmpty(context5, kNoWideText), kNoWideText);
}
void Logger::fatal(const char* context5, const char* format, ...) {
    YARV_FORWARD_TO_LOGV(LevelFatal, orEmpty(context5, kNoText), kNoText);
}
void Logger::fatal(const wchar_t* context5, const wchar_t* format, ...) {
    YARV_FORWARD_TO_LOGV(LevelFatal, orEmpty(context5, kNoWideText), kNoWideText);
}
void Logger::log(std::int32_t level, const char* context5, const char* context6, const char* format, ...) {
    YARV_FORWARD_TO_LOGV(level, orEmpty(context5, kNoText), orEmpty(context6, kNoText));
}
void Logger::log(std::int32_t level, const wchar_t* context5, const wchar_t* context6, const wchar_t* format, ...) {
    YARV_FORWARD_TO_LOGV(level, orEmpty(context5, kNoWideText), orEmpty(context6, kNoWideText));
}

#undef YARV_FORWARD_TO_LOGV

// Dispatch reads from a copy, which leaves the caller's list where it was. The copy goes by
// address because a null pointer there marks an already finished message.
void Logger::logV(std::int32_t level, const char* context5, const char* context6, const char* format,
                  va_list args) {
    va_list copy;
    va_copy(copy, args);
    registry_->dispatchNarrow(targetChannelKey_.c_str(), level, processId_.c_str(), appTag_.c_str(), channel().c_str(),
                              kNoWideText, context5, context6, format, &copy);
    va_end(copy);
}

void Logger::logV(std::int32_t level, const wchar_t* context5, const wchar_t* context6, const wchar_t* format,
                  va_list args) {
    va_list copy;
    va_copy(copy, args);
    registry_->dispatchWide(targetChannelKey_.c_str(), level, processId_.c_str(), appTag_.c_str(), channel().c_str(),
                            kNoWideText, context5, context6, format, &copy);
    va_end(copy);
}

}  // namespace yarv

Logger::Logger() {
    wchar_t temp[yarv::logging::kTempFolderBufferChars];
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(yarv::logging::kTempFolderBufferChars), temp);
    // GetTempPathW returns 0 on failure and the needed size when the buffer is too small, so only
    // a length from 1 to 511 means temp holds a path.
    if (length != 0 && length < yarv::logging::kTempFolderBufferChars && !::PathFileExistsW(temp)) {
        ::CreateDirectoryW(temp, nullptr);
    }
    // The unique_ptr owns the target until registration is over. Name, level and file are set
    // first because addTarget files the target by its name and initializes it.
    auto target = std::make_unique<yarv::LogTargetDefault>();
    target->setName(yarv::logging::kDefaultTargetName);
    target->selectLevel(yarv::kDefaultThreshold);
    target->setLogFile(L"", trelm::kWideLogFileName.text);
    processId_ = std::to_wstring(::GetCurrentProcessId());
    appTag_ = yarv::logging::kAppTag;
    // A target that fails to come up stays unregistered; records then reach no target.
    try {
        registry_->addTarget(target.get());
    } catch (...) {
        // The registry owns nothing, so its entry must go before the rethrow lets the unique_ptr
        // delete the target; otherwise it could keep a dangling pointer.
        registry_->removeTarget(target.get());
        throw;
    }
    // Ownership passes on even if addTarget returned false, so configure() can use defaultTarget_
    // without a null test.
    defaultTarget_ = target.release();
}

Logger::~Logger() {
    if (defaultTarget_ != nullptr) {
        // Unregistering comes before the delete, or the registry could still dispatch to a freed
        // target.
        registry_->removeTarget(defaultTarget_);
        delete defaultTarget_;
        defaultTarget_ = nullptr;
    }
}

yarv::LogTargetBase* Logger::defaultTarget() const { return defaultTarget_; }

void Logger::configure(const char* channelName) {
    defaultTarget_->selectLevel(yarv::kDefaultThreshold);
    const std::int32_t threshold = defaultTarget_->level();
    // Flags only ever go up: a record another thread is deciding on is never
    // cut off half way, and a lowered threshold is still filtered by the target.
    const struct {
        std::atomic<bool>& flag;
        std::int32_t level;
    } flags[] = {{traceEnabled_, yarv::LevelTrace}, {debugEnabled_, yarv::LevelDebug},
                 {infoEnabled_, yarv::LevelInfo},   {warnEnabled_, yarv::LevelWarn},
                 {errorEnabled_, yarv::LevelError}, {fatalEnabled_, yarv::LevelFatal}};
    for (const auto& entry : flags) {
        // A threshold equal to LevelWarn raises warnEnabled_ and the flags of levels with a higher
        // value; the rest are left as they are, not cleared.
        if (threshold <= entry.level) {
            entry.flag.store(true, std::memory_order_relaxed);
        }
    }
    if (channelName == nullptr) {
        return;
    }
    std::wstring name;
    // A name that fails to convert leaves the current channel in place, and the banners go out
    // under it. Keeping the pointer makes both lines name one channel even if another thread
    // switches it in between.
    const std::wstring* channel = platform::utf8ToWide(channelName, name) ? setChannel(name) : &this->channel();

    wchar_t line[yarv::logging::kBannerBufferChars];
    ::wsprintfW(line, yarv::logging::kBuildVersionFormat, yarv::logging::kBuildVersion);
    writeBanner(line, *channel);
    ::wsprintfW(line, yarv::logging::kVerbosityFormat, yarv::logging::kVerbosity);
    writeBanner(line, *channel);
}

// The channel fills both the third and the fourth context, where logV leaves the fourth empty.
// infoEnabled_ is not tested here, so dropping a banner by level is up to the targets.
void Logger::writeBanner(const wchar_t* line, const std::wstring& channel) {
    registry_->dispatchWide(targetChannelKey_.c_str(), yarv::LevelInfo, processId_.c_str(), appTag_.c_str(),
                            channel.c_str(), channel.c_str(), L"", L"", line, nullptr);
}

void Logger::emitFormatted(std::int32_t level, const char* channelName, const char* format, va_list args) {
    char message[yarv::logging::kLoggingCallBufferChars];
    // The size given is 1023 and includes the terminator, so a 2000-character message is cut to
    // its first 1022 characters instead of failing.
    _vsnprintf_s(message, yarv::logging::kLoggingCallFormatterChars, _TRUNCATE, format, args);
    std::wstring wideChannel;
    platform::utf8ToWide(channelName, wideChannel);
    // No argument list: the finished message is written as it stands.
    registry_->dispatchNarrow(targetChannelKey_.c_str(), level, processId_.c_str(), appTag_.c_str(), channel().c_str(),
                              wideChannel.c_str(), "", "", message, nullptr);
}

// Unlike in the narrow overload, channelName is already wide and goes straight through as the
// fourth context.
void Logger::emitFormatted(std::int32_t level, const wchar_t* channelName, const wchar_t* format, va_list args) {
    wchar_t message[yarv::logging::kLoggingCallBufferChars];
    _vsnwprintf_s(message, yarv::logging::kLoggingCallFormatterChars, _TRUNCATE, format, args);
    registry_->dispatchWide(targetChannelKey_.c_str(), level, processId_.c_str(), appTag_.c_str(), channel().c_str(),
                            channelName, L"", L"", message, nullptr);
}

Logger* getLogger() { return platform::ProcessWide<Logger>::get(); }
