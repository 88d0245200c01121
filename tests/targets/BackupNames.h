#pragma once

// The dated backups of a test's log, and logs of a given size to back up.
#include "FileContents.h"

#include <string>

namespace testing_support {

// The local time the fake clock starts at, as a backup's name shows it.
inline const wchar_t kFirstBackupStamp[] = L"1-21-2021 15-04-05";

// The dated backup of the log named `logName` ("Trelm.log": "Trelm <stamp>.log").
inline std::wstring backupName(const std::wstring& logName, const std::wstring& stamp) {
    const std::size_t dot = logName.rfind(L'.');
    return logName.substr(0, dot) + L" " + stamp + logName.substr(dot);
}

// Its backups, as a pattern for filesMatching.
inline std::wstring backupPattern(const std::wstring& logName) { return backupName(logName, L"*"); }

// A marked log of exactly `size` bytes whose start and end tell a filling by
// `tag` apart from another (at least `startBytes` of them at its start).
inline void writeMarkedLog(const std::wstring& path, long long size, char tag, std::size_t startBytes = 4) {
    Bytes start = {0xFF, 0xFE};
    start.resize(startBytes + 2, static_cast<unsigned char>(tag));
    writeBytes(path, start);
    setFileSize(path, size - 2);
    Bytes all = readBytes(path);
    all.push_back(static_cast<unsigned char>(tag));
    all.push_back(0);
    writeBytes(path, all);
}

}  // namespace testing_support
