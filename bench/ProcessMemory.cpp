#include "ProcessMemory.h"

#include <windows.h>
#include <psapi.h>

namespace bench {
namespace {

double committedPrivate() {
    double total = 0;
    MEMORY_BASIC_INFORMATION region;
    const char* address = nullptr;
    while (::VirtualQuery(address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            total += static_cast<double>(region.RegionSize);
        }
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= address) {
            break;  // wrapped at the top of the address space
        }
        address = next;
    }
    return total;
}

}  // namespace

MemorySample sampleMemory() {
    MemorySample sample;
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                               sizeof counters)) {
        sample.privateUsageBytes = static_cast<double>(counters.PrivateUsage);
        sample.workingSetBytes = static_cast<double>(counters.WorkingSetSize);
    }
    sample.committedPrivateBytes = committedPrivate();
    DWORD handles = 0;
    if (::GetProcessHandleCount(::GetCurrentProcess(), &handles)) {
        sample.handles = handles;
    }
    return sample;
}

}  // namespace bench
