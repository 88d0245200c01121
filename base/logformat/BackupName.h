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

// Reads a file name (no folder) as a backup name with a ".log" extension.
bool parseBackupName(std::string_view fileName, BackupName& backup);

// File names on Windows ignore case; so does this.
bool sameStem(std::string_view a, std::string_view b);

}  // namespace trelm
