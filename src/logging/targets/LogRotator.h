#pragma once

#include "logging/targets/SharedLogFile.h"
#include "platform/Clock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace yarv::targets {

enum class RotationOutcome {
    BelowLimit,   // nothing to do
    Rotated,      // backed up and emptied
    NameTaken,    // this second's backup name exists: the next second has a free one
    Failed,       // no backup, or one whose truncation failed: the file keeps growing
    SizeUnknown,  // the size could not be read
};

// Keeps the log below its size limit: a full file is copied to a dated
// backup and emptied, never moved, so that every writer's handle stays valid
// and, seeking to the end before each write, goes on at its new end.
class LogRotator {
public:
    explicit LogRotator(const platform::Clock& clock);

    // Caller holds the mutex. Closes the file's handle when it rotates; the
    // caller opens it again.
    RotationOutcome rotateIfFull(SharedLogFile& file);

private:
    // Whether the log still holds, just before backedUpTo_, what the backup
    // whose truncation failed ended with; only then does the next backup
    // continue it instead of taking the file whole.
    bool continuesLastBackup(const std::wstring& path, std::int64_t size) const;

    const platform::Clock& clock_;
    std::int64_t backedUpTo_ = 0;
    std::vector<unsigned char> backupEnd_;
};

}  // namespace yarv::targets
