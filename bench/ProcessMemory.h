#pragma once

// What a process holds, read from inside it.
#include <cstddef>

namespace bench {

struct MemorySample {
    // GetProcessMemoryInfo's private bytes; Wine 8 leaves it at 0.
    double privateUsageBytes = 0;
    // The same quantity counted region by region: committed private pages
    // (VirtualQuery), which Wine does report.
    double committedPrivateBytes = 0;
    double workingSetBytes = 0;
    // Open handles: GetProcessHandleCount, or where that says 0 (Wine) the
    // system's handle table.
    double handles = 0;
};

MemorySample sampleMemory();

}  // namespace bench
