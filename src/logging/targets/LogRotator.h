#pragma once

#include "logging/targets/LogMutex.h"
#include "logging/targets/NamedMutex.h"
#include "logging/targets/SharedLogFile.h"
#include "platform/Clock.h"
#include "platform/UniqueHandle.h"

#include <cstdint>
#include <string>
#include <vector>

namespace yarv::targets {

enum class RotationOutcome {
    BelowLimit,   // nothing to do
    Started,      // claimed: finish() makes the copy
    Rotated,      // backed up and emptied
    Overtaken,    // a writer of the older rule rotated the file meanwhile: our copy is gone
    Busy,         // another process is copying it
    NameTaken,    // this second's backup name exists: the next second has a free one
    Failed,       // no backup, or one whose truncation failed: the file keeps growing
    SizeUnknown,  // the size could not be read
};

// Keeps the log below its size limit: a full file is copied to a dated
// backup and emptied, never moved, so that every writer's handle stays valid
// and, seeking to the end before each write, goes on at its new end.
//
// Bytes already in the file do not change while writers only append, and
// only a truncation, under the mutex, changes them. So the copy is made
// without the mutex: begin() claims the rotation (the copy's name, created
// exclusively) and notes the size S, under the caller's hold; finish()
// copies up to S, then under the mutex checks that the file still holds
// what was copied (a writer of the older rule may have rotated it meanwhile,
// and its backup holds that content), copies the tail from S, names the
// copy and empties the file. The mutex is held for the tail, the name and
// the truncation only.
class LogRotator {
public:
    explicit LogRotator(const platform::Clock& clock);

    // Caller holds the mutex.
    RotationOutcome begin(SharedLogFile& file);
    // After Started, without the mutex (off the host's call): the copy up to
    // S, and of what writers append meanwhile while it is large. False when
    // it could not be made (the claim is then gone).
    bool copy(SharedLogFile& file, LogMutex& mutex);
    // Then the rest of what came meanwhile, and the last step under the
    // mutex, which `held` keeps when it could be taken.
    RotationOutcome complete(SharedLogFile& file, LogMutex& mutex, MutexOwnership& held);
    // Both in turn.
    RotationOutcome finish(SharedLogFile& file, LogMutex& mutex, MutexOwnership& held);
    // A started rotation that will not be finished: its claim is removed.
    void abandon();

private:
    // Whether the log still holds, just before backedUpTo_, what the backup
    // whose truncation failed ended with; only then does the next backup
    // continue it instead of taking the file whole.
    bool continuesLastBackup(const std::wstring& path, std::int64_t size) const;
    // Creates the copy's file exclusively; a claim that no live process
    // holds open (its copier was killed) is taken over.
    bool claim(const std::wstring& copy, RotationOutcome& refused);
    RotationOutcome drop(RotationOutcome outcome);
    bool sizeUnderBriefHold(HANDLE log, LogMutex& mutex, std::int64_t& size) const;
    // Copies what was appended since, a few rounds at most, until no more than `leaveBytes` is left.
    void catchUp(LogMutex& mutex, std::size_t leaveBytes);

    const platform::Clock& clock_;
    std::int64_t backedUpTo_ = 0;
    std::vector<unsigned char> backupEnd_;

    // The rotation under way, between begin() and finish().
    platform::UniqueHandle claim_;
    std::wstring copyPath_;
    std::wstring backupPath_;
    std::int64_t from_ = 0;
    std::int64_t size_ = 0;
    // The copy so far: the open log, where the copy ends in it, and its last bytes.
    platform::UniqueHandle log_;
    std::int64_t copiedTo_ = 0;
    std::vector<unsigned char> copyEnd_;
};

}  // namespace yarv::targets
