#pragma once

#include "logging/targets/LogTargetBase.h"

#include <cstdarg>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The process-wide directory of log targets: each is filed under its channel
// name, brought up when added and down when its last registration goes. The
// registry owns no target.
//
// The map changes only while the logger is built and torn down; in between,
// every thread only reads it while dispatching, so it carries no lock.
class LogTargetRegistry {
public:
    LogTargetRegistry() = default;
    LogTargetRegistry(const LogTargetRegistry&) = delete;
    LogTargetRegistry& operator=(const LogTargetRegistry&) = delete;

    // The target's initialize() result; a target that fails it is not filed.
    bool addTarget(yarv::LogTargetBase* target);
    // True when the target's name has no entry; false when the entry does not
    // hold the target; otherwise uninitialize()'s result for the last registration.
    bool removeTarget(yarv::LogTargetBase* target);

    // Hands one record to every target filed under `key`, in the order they
    // were added. `args` is null when `format` is the finished message.
    void dispatchNarrow(const wchar_t* key, std::int32_t level, const wchar_t* context1, const wchar_t* context2,
                        const wchar_t* context3, const wchar_t* context4, const char* context5,
                        const char* context6, const char* format, va_list* args);
    void dispatchWide(const wchar_t* key, std::int32_t level, const wchar_t* context1, const wchar_t* context2,
                      const wchar_t* context3, const wchar_t* context4, const wchar_t* context5,
                      const wchar_t* context6, const wchar_t* format, va_list* args);

    // The targets filed under `key`, for tests.
    std::vector<yarv::LogTargetBase*> targetsOf(const std::wstring& key) const;
    bool hasEntry(const std::wstring& key) const { return targets_.count(key) != 0; }

private:
    // Code unit by code unit, as unsigned 16-bit values; a prefix sorts first.
    struct KeyOrder {
        bool operator()(const std::wstring& left, const std::wstring& right) const;
    };

    const std::vector<yarv::LogTargetBase*>* find(const wchar_t* key) const;

    std::map<std::wstring, std::vector<yarv::LogTargetBase*>, KeyOrder> targets_;
};

// The one registry of the process, made on first use.
LogTargetRegistry* getLogTargetRegistry();
