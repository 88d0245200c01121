#pragma once

namespace yarv::targets {

// What came of one step of a rotation (see LogRotator).
enum class RotationOutcome {
    BelowLimit,        // nothing to do
    Claimed,           // begin(): the rotation is ours; copy() and lastStep() make the backup
    Copied,            // copy(): the backup holds all but the last tail; lastStep() follows
    PartlyCopied,      // copy() of a slice: the backup, named, holds one slice more; the next rotation goes on
    Rotated,           // backed up and emptied
    Overtaken,         // a writer of the older rule rotated the file meanwhile: our copy is gone
    Busy,              // another process holds the claim
    BackupHeld,        // a backup beside the log is held open sharing no reading: what it holds cannot be told
    ClaimUnavailable,  // the claim's name belongs to an object of another kind
    NameTaken,         // every backup name of this second is taken
    CopyUnavailable,   // the temporary copy cannot be made (its name is a folder, read-only, held open)
    CopyFailed,        // no backup beyond what is on disk already: the file keeps growing
    DiskFull,          // no room on the volume for the copy: nothing of it is left behind
    OutOfMemory,       // an allocation failed: the rotation was given up
    NotEmptied,        // backed up, but the file could not be emptied (a reader maps it)
    NoLastHold,        // the last step could not have the mutex: the backup holds all but the last tail
    SizeUnknown,       // the size could not be read
};

// Its name as the code spells it, for test output and traces.
const char* rotationOutcomeName(RotationOutcome outcome);

}  // namespace yarv::targets
