#pragma once

#include "logging/LogTargetRegistry.h"
#include "platform/CriticalSection.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace yarv {

class LogTargetDefault;

// The logging operations every logger offers. Filtering by level is left to
// the targets; the operations only hand the record on.
class AbstractLogger {
public:
    virtual void trace(const char* format, ...) = 0;
    virtual void trace(const wchar_t* format, ...) = 0;
    virtual void debug(const char* format, ...) = 0;
    virtual void debug(const wchar_t* format, ...) = 0;
    virtual void info(const char* format, ...) = 0;
    virtual void info(const wchar_t* format, ...) = 0;
    virtual void warn(const char* context5, const char* format, ...) = 0;
    virtual void warn(const wchar_t* context5, const wchar_t* format, ...) = 0;
    virtual void error(const char* context5, const char* format, ...) = 0;
    virtual void error(const wchar_t* context5, const wchar_t* format, ...) = 0;
    virtual void fatal(const char* context5, const char* format, ...) = 0;
    virtual void fatal(const wchar_t* context5, const wchar_t* format, ...) = 0;
    virtual void log(std::int32_t level, const char* context5, const char* context6, const char* format, ...) = 0;
    virtual void log(std::int32_t level, const wchar_t* context5, const wchar_t* context6, const wchar_t* format,
                     ...) = 0;
    virtual void logV(std::int32_t level, const char* context5, const char* context6, const char* format,
                      va_list args) = 0;
    virtual void logV(std::int32_t level, const wchar_t* context5, const wchar_t* context6, const wchar_t* format,
                      va_list args) = 0;

protected:
    // Never deleted through this interface.
    ~AbstractLogger() = default;
};

// Hands records to the registry under its key, with the process id, the
// application tag, the current channel and an empty component as first contexts.
class Logger : public AbstractLogger {
public:
    void trace(const char* format, ...) override;
    void trace(const wchar_t* format, ...) override;
    void debug(const char* format, ...) override;
    void debug(const wchar_t* format, ...) override;
    void info(const char* format, ...) override;
    void info(const wchar_t* format, ...) override;
    void warn(const char* context5, const char* format, ...) override;
    void warn(const wchar_t* context5, const wchar_t* format, ...) override;
    void error(const char* context5, const char* format, ...) override;
    void error(const wchar_t* context5, const wchar_t* format, ...) override;
    void fatal(const char* context5, const char* format, ...) override;
    void fatal(const wchar_t* context5, const wchar_t* format, ...) override;
    void log(std::int32_t level, const char* context5, const char* context6, const char* format, ...) override;
    void log(std::int32_t level, const wchar_t* context5, const wchar_t* context6, const wchar_t* format,
             ...) override;
    void logV(std::int32_t level, const char* context5, const char* context6, const char* format,
              va_list args) override;
    void logV(std::int32_t level, const wchar_t* context5, const wchar_t* context6, const wchar_t* format,
              va_list args) override;

    const std::wstring& channel() const { return *channel_.load(std::memory_order_acquire); }

protected:
    Logger();
    ~Logger();

    // Makes `name` the current channel. Channel texts are kept for the
    // logger's life, so a record that read the old one never sees it freed.
    const std::wstring* setChannel(const std::wstring& name);

    LogTargetRegistry* registry_;
    std::wstring processId_;
    std::wstring appTag_;
    std::wstring targetChannelKey_;

private:
    // Points into channels_ (whose first entry is the empty channel of a
    // logger not yet configured); swapped by configure on any thread.
    std::atomic<const std::wstring*> channel_;
    std::vector<std::unique_ptr<const std::wstring>> channels_;
    platform::CriticalSection channelsLock_;
};

}  // namespace yarv

// The process-wide logger: owns the default file target and the level flags
// that the free logging functions test before doing any work.
class Logger : public yarv::Logger {
public:
    Logger();
    ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Re-reads the threshold from the marker files, raises the level flags it
    // allows (a flag is never lowered) and, with a channel name, makes it the
    // current channel and writes the two banner lines.
    void configure(const char* channelName);

    // The target it owns, as the registry drives it.
    yarv::LogTargetBase* defaultTarget() const;
    bool traceEnabled() const { return traceEnabled_.load(std::memory_order_relaxed); }
    bool debugEnabled() const { return debugEnabled_.load(std::memory_order_relaxed); }
    bool infoEnabled() const { return infoEnabled_.load(std::memory_order_relaxed); }
    bool warnEnabled() const { return warnEnabled_.load(std::memory_order_relaxed); }
    bool errorEnabled() const { return errorEnabled_.load(std::memory_order_relaxed); }
    bool fatalEnabled() const { return fatalEnabled_.load(std::memory_order_relaxed); }

    // The free functions' common path: formats into a 1024-character buffer
    // (1022 characters survive) and hands the finished message on.
    void emitFormatted(std::int32_t level, const char* channelName, const char* format, va_list args);
    void emitFormatted(std::int32_t level, const wchar_t* channelName, const wchar_t* format, va_list args);

private:
    void writeBanner(const wchar_t* line, const std::wstring& channel);

    yarv::LogTargetDefault* defaultTarget_ = nullptr;
    std::atomic<bool> traceEnabled_{false};
    std::atomic<bool> debugEnabled_{false};
    std::atomic<bool> infoEnabled_{false};
    std::atomic<bool> warnEnabled_{false};
    std::atomic<bool> errorEnabled_{false};
    std::atomic<bool> fatalEnabled_{false};
};

// The one logger of the process, built on first use; never null.
Logger* getLogger();
