#pragma once

#include "pagedata/PageData.h"
#include "pagedata/PageFacts.h"
#include "pagedata/PageTable.h"
#include "records/MessageKinds.h"
#include "records/ProcessInstances.h"

#include <string>

namespace trelm {

// The page's second data block: the counts, lanes, bins, files and what was
// left out, as one JSON object (times in the log's milliseconds; bins as
// their number, times the bin width). Safe inside an HTML script block.
std::string pageDataJson(const PageData& data, const PageTable& table, const MessageKinds& kinds,
                         const ProcessInstances& instances, const PageFacts& facts);

}  // namespace trelm
