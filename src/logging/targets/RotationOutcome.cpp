/*
 * Turns a rotation outcome into a string literal spelled like its enumerator, which the caller
 * neither frees nor copies to keep.
 */
#include "logging/targets/RotationOutcome.h"

namespace yarv::targets {

// With no default label, a compiler that warns of unhandled enumerators can point out one added to
// the enum without a name here.
const char* rotationOutcomeName(RotationOutcome outcome) {
    switch (outcome) {
    case RotationOutcome::BelowLimit: return "BelowLimit";
    case RotationOutcome::Claimed: return "Claimed";
    case RotationOutcome::Copied: return "Copied";
    case RotationOutcome::PartlyCopied: return "PartlyCopied";
    case RotationOutcome::Rotated: return "Rotated";
    case RotationOutcome::Overtaken: return "Overtaken";
    case RotationOutcome::Busy: return "Busy";
    case RotationOutcome::BackupHeld: return "BackupHeld";
    case RotationOutcome::ClaimUnavailable: return "ClaimUnavailable";
    case RotationOutcome::NameTaken: return "NameTaken";
    case RotationOutcome::CopyUnavailable: return "CopyUnavailable";
    case RotationOutcome::CopyFailed: return "CopyFailed";
    case RotationOutcome::DiskFull: return "DiskFull";
    case RotationOutcome::OutOfMemory: return "OutOfMemory";
    case RotationOutcome::NotEmptied: return "NotEmptied";
    case RotationOutcome::NoLastHold: return "NoLastHold";
    case RotationOutcome::SizeUnknown: return "SizeUnknown";
    }
    // Reached only by a value that is no enumerator, such as a cast from 17, one past SizeUnknown
    // at 16; the result is thus never null.
    return "?";
}

}  // namespace yarv::targets
