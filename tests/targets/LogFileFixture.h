#pragma once

#include "ChildProcess.h"
#include "FakeClock.h"
#include "FileContents.h"
#include "ScopedTempFolder.h"
#include "logging/targets/LogTargetDefault.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

// Each test gets its own temporary folder and its own log file name, so that
// neither files nor the mutex named after the file meet another test's.
class LogFileTest : public ::testing::Test {
protected:
    using Bytes = testing_support::Bytes;

    std::wstring logPath() const { return temp.file(bareName); }

    std::unique_ptr<yarv::LogTargetDefault> placedTarget() {
        auto target = std::make_unique<yarv::LogTargetDefault>(clock);
        target->setName(L"QEL");
        target->setLogFile(L"", bareName);
        return target;
    }

    std::unique_ptr<yarv::LogTargetDefault> openTarget() {
        auto target = placedTarget();
        EXPECT_TRUE(target->initialize());
        return target;
    }

    static void write(yarv::LogTargetDefault& target, std::int32_t level, const wchar_t* message,
                      std::uint64_t timeMs = 0) {
        target.writeWide(level, L"812", L"QEL", L"chan", nullptr, nullptr, nullptr, message, nullptr, timeMs);
    }

    std::vector<std::wstring> lines() const { return testing_support::logLines(logPath()); }

    // Whether a rotation holds its claim, a kernel object named after the mutex.
    bool rotationClaimed() const {
        const platform::UniqueHandle claim(::OpenEventW(SYNCHRONIZE, FALSE, (bareName + L".rotating").c_str()));
        return claim.valid();
    }

    // The dated backups of this test's log, as a pattern for filesMatching.
    std::wstring backupPattern() const { return bareName.substr(0, bareName.size() - 4) + L" *.log"; }

    // A rotation's copy is made on the thread pool: waits until `backup`
    // exists and no rotation holds its claim, which it lets go after its last
    // step under the mutex. False when none came.
    bool awaitRotation(const std::wstring& backup) const {
        for (int i = 0; i < 2000; ++i) {
            if (testing_support::fileExists(backup) && !rotationClaimed()) {
                const platform::UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, bareName.c_str()));
                const DWORD result = ::WaitForSingleObject(mutex.get(), 10000);
                if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
                    ::ReleaseMutex(mutex.get());
                }
                return true;
            }
            ::Sleep(5);
        }
        return false;
    }

    // The part of a record after its nine separators (timestamp, level, six
    // contexts, thread identifier).
    static std::wstring messageOf(const std::wstring& line) {
        std::size_t position = 0;
        for (int field = 0; field < 9; ++field) {
            position = line.find(L" | ", position);
            if (position == std::wstring::npos) {
                return L"<not a record>";
            }
            position += 3;
        }
        return line.substr(position);
    }

    testing_support::ScopedTempFolder temp;
    testing_support::FakeClock clock;
    std::wstring bareName = testing_support::uniqueName(L"Trelm") + L".log";
};

inline const testing_support::Bytes kMarkOnly = {0xFF, 0xFE};
