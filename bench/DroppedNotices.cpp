/*
 * Scans a message with each of two shared notice formats and returns the dropped count from the
 * first whose conversions were all filled.
 */
#include "DroppedNotices.h"

#include "logging/targets/LogTargetConstants.h"

#include <cwchar>

namespace bench {

unsigned long droppedInNotice(const std::wstring& message) {
    unsigned long seconds = 0;
    unsigned long dropped = 0;
    if (std::swscanf(message.c_str(), yarv::targets::kDroppedRecordsFormat, &dropped) == 1) {
        return dropped;
    }
    if (std::swscanf(message.c_str(), yarv::targets::kMutexRecoveredFormat, &seconds, &dropped) == 2) {
        return dropped;
    }
    return 0;
}

}  // namespace bench
