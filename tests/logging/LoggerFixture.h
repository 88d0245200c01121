#pragma once

#include "FileContents.h"
#include "LoggedRecords.h"
#include "ScopedTempFolder.h"
#include "logging/Logger.h"
#include "logging/LoggingCalls.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A logger of its own in a temporary folder of its own for each test; marker
// files are made before the logger is, or before configure.
class LoggerTest : public ::testing::Test {
protected:
    void makeLogger() { logger = std::make_unique<Logger>(); }

    void createMarker(const wchar_t* name) {
        ::CloseHandle(::CreateFileW(temp.file(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }

    std::vector<std::wstring> lines() const { return testing_support::logLines(temp.file(L"Trelm.log")); }

    // A record without its timestamp: " | [LEVEL] | pid | QEL | ... | message".
    static std::wstring withoutTimestamp(const std::wstring& line) { return line.size() > 21 ? line.substr(21) : line; }

    std::wstring pid() const { return std::to_wstring(::GetCurrentProcessId()); }
    std::wstring tid() const { return std::to_wstring(::GetCurrentThreadId()); }

    testing_support::ScopedTempFolder temp;
    std::unique_ptr<Logger> logger;
};
