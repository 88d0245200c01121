/*
 * Counts rows in until one does not fit, then only counts refusals and lowers the cut time.
 */
#include "PageTable.h"

#include <algorithm>

namespace trelm {

bool PageTable::admit(std::size_t bytes, bool hasTime, LogTime time) {
    // The subtraction cannot wrap, because bytes_ never exceeds byteLimit_.
    if (!full_ && rows_ < rowLimit_ && bytes <= byteLimit_ - bytes_) {
        ++rows_;
        bytes_ += bytes;
        return true;
    }
    full_ = true;
    ++leftOut_;
    cutTime_ = std::min(cutTime_, hasTime ? time : std::numeric_limits<LogTime>::min());
    return false;
}

}  // namespace trelm
