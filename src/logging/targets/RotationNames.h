#pragma once

#include "logging/targets/LogTargetConstants.h"

#include <string>

// The names a rotation goes by beside the log's own: one place for the
// writer, its tests and its stress runs.
namespace yarv::targets {

// The temporary copy, beside the log, that takes its dated name once it
// holds all but the last tail.
inline std::wstring rotationCopyPath(const std::wstring& logPath) { return logPath + kRotationCopySuffix; }

// The rotation's claim, a named kernel object, called after the log's mutex
// as every writer of the log knows it.
inline std::wstring rotationClaimName(const std::wstring& mutexName) { return mutexName + kRotationCopySuffix; }

}  // namespace yarv::targets
