#pragma once

#include "logformat/LogTime.h"
#include "sources/LogSources.h"

#include <vector>

namespace trelm {

// The time of the newest record in the files (given oldest first), found by
// reading backwards from the end of the newest file that holds a record, in
// growing steps. False when no file holds a record.
bool findNewestRecordTime(const std::vector<LogSource>& files, LogTime& time);

// The time of the first record in the first kFirstRecordProbeBytes of a
// UTF-16LE log; false when there is none.
bool findFirstRecordTime(const std::filesystem::path& path, LogTime& time);

}  // namespace trelm
