#pragma once

#include "logformat/LogTime.h"

#include <string>
#include <string_view>

namespace trelm {

// A dated backup is named "<stem> M-d-yyyy hh-mm-ss<extension>" after the log
// it was copied from: month and day without leading zeros, the time on the
// 24-hour clock. The second and later backups of one second carry their
// number: "<stem> M-d-yyyy hh-mm-ss (2)<extension>". Date and number sort
// backups; their names do not.
struct BackupName {
    std::string stem;
    LogTime time = 0;
    unsigned number = 1;
};

// The second and later backups of one second are numbered from 2 up to this,
// by every writer, and every reader takes the numbers up to it.
constexpr unsigned kBackupNumberLimit = 999;

// The local date and time a backup is named after.
struct BackupStamp {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// What follows the stem: " M-d-yyyy hh-mm-ss", then " (<number>)" from 2 on.
std::string backupNameSuffix(const BackupStamp& stamp, unsigned number);
// The whole file name: stem, suffix and the ".log" extension.
std::string formatBackupName(std::string_view stem, const BackupStamp& stamp, unsigned number);

// Reads a file name (no folder) as a backup name with a ".log" extension.
bool parseBackupName(std::string_view fileName, BackupName& backup);

// File names on Windows ignore case; so does this.
bool sameStem(std::string_view a, std::string_view b);

}  // namespace trelm
