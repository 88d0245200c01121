/*
 * Sets the threshold a log target starts with and counts its registrations. Marker files in the
 * temp folder can override a requested level: selectLevel() looks for them anew on each call and
 * stores the result atomically, while the count is guarded by its own lock.
 */
#include "logging/targets/LogTargetBase.h"

#include "logging/LogLevel.h"
#include "logformat/LogFormat.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/PathText.h"
#include "logging/targets/TempFolder.h"

#include <windows.h>
#include <shlwapi.h>

namespace yarv {
namespace {

using targets::PathBuffer;
using targets::appendToPath;
using targets::copyToPathBuffer;
using targets::renameExtension;

// The marker that decides the threshold, or `requested` when there is none.
std::int32_t levelFromMarkers(std::int32_t requested, const std::wstring& fileName) {
    PathBuffer path;
    if (!targets::tempFolderPath(path)) {
        return requested;
    }
    PathBuffer marker;
    if (!copyToPathBuffer(fileName, marker) || !renameExtension(marker, targets::kTraceMarkerExtension)) {
        return requested;
    }
    if (!appendToPath(path, marker)) {
        return requested;
    }
    if (::PathFileExistsW(path)) {
        return LevelTrace;
    }
    // A debug marker only lowers the threshold: a request already at or below LevelDebug comes
    // back unchanged. Either way the search ends here, so the fixed trace marker is not consulted.
    if (renameExtension(path, targets::kDebugMarkerExtension) && ::PathFileExistsW(path)) {
        return requested > LevelDebug ? static_cast<std::int32_t>(LevelDebug) : requested;
    }
    // Cuts the file's own marker off the path, leaving the temp folder for the fixed name.
    if (!::PathRemoveFileSpecW(path) || !appendToPath(path, targets::kFixedTraceMarker)) {
        return requested;
    }
    if (::PathFileExistsW(path)) {
        return LevelTrace;
    }
    if (!::PathRemoveFileSpecW(path) || !appendToPath(path, targets::kFixedDebugMarker)) {
        return requested;
    }
    if (::PathFileExistsW(path) && requested > LevelDebug) {
        return LevelDebug;
    }
    return requested;
}

}  // namespace

LogTargetBase::LogTargetBase()
    : separator_(trelm::kWideFieldSeparator.text),
      fileName_(targets::kInitialFileName),
      level_(kDefaultThreshold),
      enabled_(true),
      isOpen_(false),
      refCount_(0) {
    // Here fileName_ is still the initial name; markers for a later name count only once
    // selectLevel() runs again.
    selectLevel(kDefaultThreshold);
}

LogTargetBase::~LogTargetBase() { refCount_ = 0; }

void LogTargetBase::selectLevel(std::int32_t requested) {
    // Stored once, so that a concurrent record never sees a passing value.
    level_.store(levelFromMarkers(requested, fileName_), std::memory_order_relaxed);
}

std::int32_t LogTargetBase::addRegistration() {
    platform::CriticalSectionLock lock(refLock_);
    return ++refCount_;
}

std::int32_t LogTargetBase::dropRegistration() {
    platform::CriticalSectionLock lock(refLock_);
    // Read under the lock, so two simultaneous drops return different counts.
    return --refCount_;
}

}  // namespace yarv
