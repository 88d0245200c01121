#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace halvex_tool {

// The records of a UTF-16LE log (behind its byte-order mark) that begin at
// or after byte `from` and carry `processId` in their process-id field,
// without their line ends. A log shorter than `from` was emptied
// meanwhile and is read from its start.
std::vector<std::wstring> recordsOfProcess(const std::vector<unsigned char>& log, std::size_t from,
                                           unsigned long processId);

}  // namespace halvex_tool
