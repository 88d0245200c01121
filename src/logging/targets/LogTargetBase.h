#pragma once

#include "platform/CriticalSection.h"
#include "platform/UniqueHandle.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <string>

namespace yarv {

// The interface of every log target and the state they all share. A target
// receives the records of one channel and stores them; the registry files it
// under name() and drives it through the virtual operations below.
class LogTargetBase {
public:
    LogTargetBase();
    LogTargetBase(const LogTargetBase&) = delete;
    LogTargetBase& operator=(const LogTargetBase&) = delete;

    // Opens filePath() for appending, creating it when absent, and stores the
    // handle in *handle.
    virtual bool openLogFile(platform::UniqueHandle* handle) = 0;
    virtual ~LogTargetBase();
    // Called on every registration; must tolerate repeated calls.
    virtual bool initialize() = 0;
    // Called when the last registration goes.
    virtual bool uninitialize() = 0;
    // Write one record. `args` is null when `format` is the finished message;
    // timeMs is milliseconds since 1970 UTC, 0 for now. Both return true even
    // when the record is dropped.
    virtual bool writeNarrow(std::int32_t level, const wchar_t* context1, const wchar_t* context2,
                             const wchar_t* context3, const wchar_t* context4, const char* context5,
                             const char* context6, const char* format, va_list* args, std::uint64_t timeMs) = 0;
    virtual bool writeWide(std::int32_t level, const wchar_t* context1, const wchar_t* context2,
                           const wchar_t* context3, const wchar_t* context4, const wchar_t* context5,
                           const wchar_t* context6, const wchar_t* format, va_list* args, std::uint64_t timeMs) = 0;

    // Sets the threshold from `requested` and the marker files in the
    // temporary folder: <stem>.trace, <stem>.debug, qel.trace, qel.debug.
    void selectLevel(std::int32_t requested);

    const std::wstring& name() const { return name_; }
    void setName(const std::wstring& name) { name_ = name; }
    const std::wstring& fileName() const { return fileName_; }
    const std::wstring& filePath() const { return filePath_; }
    std::int32_t level() const { return level_.load(std::memory_order_relaxed); }
    bool enabled() const { return enabled_; }
    bool isOpen() const { return isOpen_; }

    // Registration count, changed only by the registry, under the target's lock.
    std::int32_t addRegistration();
    std::int32_t dropRegistration();
    std::int32_t registrations() const { return refCount_; }

protected:
    std::wstring name_;
    std::wstring separator_;
    std::wstring fileName_;
    std::wstring filePath_;
    // Read by every record and rewritten by selectLevel on any thread.
    std::atomic<std::int32_t> level_;
    bool enabled_;
    bool isOpen_;
    std::int32_t refCount_;
    platform::CriticalSection refLock_;
};

}  // namespace yarv
