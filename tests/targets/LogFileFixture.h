#pragma once

#include "BackupNames.h"
#include "ChildProcess.h"
#include "FakeClock.h"
#include "FileContents.h"
#include "ScopedTempFolder.h"
#include "logging/targets/LogTargetDefault.h"
#include "logging/targets/RotationNames.h"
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
        const platform::UniqueHandle claim(::OpenEventW(SYNCHRONIZE, FALSE, yarv::targets::rotationClaimName(bareName).c_str()));
        return claim.valid();
    }

    // The dated backups of this test's log: one by its stamp, and all as a pattern for filesMatching.
    std::wstring backupPath(const std::wstring& stamp = testing_support::kFirstBackupStamp) const {
        return temp.file(testing_support::backupName(bareName, stamp));
    }
    std::wstring backupPattern() const { return testing_support::backupPattern(bareName); }

    // A rotation's copy is made on the thread pool: waits until no rotation
    // of the target's is under way (its copy and last step are over), then
    // says whether `backup` is there.
    static bool awaitRotation(const yarv::LogTargetDefault& target, const std::wstring& backup) {
        return target.awaitRotationsIdle(kRotationWaitMs) && testing_support::fileExists(backup);
    }
    static constexpr unsigned long kRotationWaitMs = 30000;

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

    // Whether `path` can be opened sharing nothing, as a writer of the older
    // rule opens the backup it copies into: not while one of ours holds it.
    static bool openableSharingNothing(const std::wstring& path) {
        const platform::UniqueHandle file(
            ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        return file.valid();
    }

    // Whether the system refuses to write a read-only file, as Windows does
    // (and Wine when not run as root: scripts/test runs the suite so).
    bool readOnlyFilesAreRefused() const {
        const std::wstring probe = temp.file(L"read-only probe");
        testing_support::writeBytes(probe, {'r'});
        ::SetFileAttributesW(probe.c_str(), FILE_ATTRIBUTE_READONLY);
        const platform::UniqueHandle opened(::CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        ::SetFileAttributesW(probe.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(probe.c_str());
        return !opened.valid();
    }
    static constexpr const char* kReadOnlyWritten =
        "this system writes read-only files (Wine run as root): run the suite as a user, as scripts/test does";

    testing_support::ScopedTempFolder temp;
    testing_support::FakeClock clock;
    std::wstring bareName = testing_support::uniqueName(L"Trelm") + L".log";
};

inline const testing_support::Bytes kMarkOnly = {0xFF, 0xFE};
