/*
 * Takes a snapshot of the calling process's memory and handles. Memory comes from the process
 * counters and, separately, from a walk over the address space; the handle count falls back to the
 * system-wide table when the direct call fails or says 0. A figure that cannot be had stays 0.
 */
#include "ProcessMemory.h"

#include <windows.h>
#include <psapi.h>

#include <vector>

namespace bench {
namespace {

double committedPrivate() {
    double total = 0;
    MEMORY_BASIC_INFORMATION region;
    const char* address = nullptr;
    // Goes region by region from address 0; VirtualQuery returns 0 beyond the last one, which ends
    // the walk.
    while (::VirtualQuery(address, &region, sizeof region) == sizeof region) {
        // Reserved but uncommitted ranges, mapped files and program images are left out.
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

// The system's handle table, one entry per open handle of every process
// (the layout of NtQuerySystemInformation's SystemHandleInformation).
constexpr ULONG kSystemHandleInformation = 16;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
constexpr std::size_t kFirstTableBytes = 1 << 20;
constexpr int kTableAttempts = 8;

struct HandleEntry {
    USHORT processId;
    USHORT creatorBackTraceIndex;
    UCHAR objectType;
    UCHAR attributes;
    USHORT handle;
    PVOID object;
    ACCESS_MASK access;
};

// The head of a block of variable length: `count` entries follow, so `entries` is indexed beyond
// its declared size, within the queried buffer.
struct HandleTable {
    ULONG count;
    HandleEntry entries[1];
};

using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

// Wine's GetProcessHandleCount always says 0; its handle table is right.
double handlesFromSystemTable() {
    const auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
    if (query == nullptr) {
        return 0;
    }
    std::vector<unsigned char> table(kFirstTableBytes);
    for (int attempt = 0; attempt < kTableAttempts; ++attempt) {
        ULONG needed = 0;
        const LONG status = query(kSystemHandleInformation, table.data(), static_cast<ULONG>(table.size()), &needed);
        // The table's size is not known beforehand and can change between calls, so the buffer
        // doubles until it fits: 1 MiB at first, 128 MiB at the eighth and last attempt.
        if (status == kInfoLengthMismatch) {
            table.resize(table.size() * 2);
            continue;
        }
        if (status != 0) {
            return 0;
        }
        const auto* handles = reinterpret_cast<const HandleTable*>(table.data());
        const DWORD self = ::GetCurrentProcessId();
        double own = 0;
        for (ULONG i = 0; i < handles->count; ++i) {
            // An entry keeps 16 bits of the process id, so the own id is cut likewise: 70000
            // compares as 4464. Uncut, it would match no entry.
            own += handles->entries[i].processId == static_cast<USHORT>(self) ? 1 : 0;
        }
        return own;
    }
    return 0;
}

}  // namespace

MemorySample sampleMemory() {
    MemorySample sample;
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    // The size tells the call which version of the structure it gets; PrivateUsage exists only in
    // the extended one.
    counters.cb = sizeof counters;
    if (::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                               sizeof counters)) {
        sample.privateUsageBytes = static_cast<double>(counters.PrivateUsage);
        sample.workingSetBytes = static_cast<double>(counters.WorkingSetSize);
    }
    sample.committedPrivateBytes = committedPrivate();
    DWORD handles = 0;
    if (::GetProcessHandleCount(::GetCurrentProcess(), &handles) && handles != 0) {
        sample.handles = handles;
    } else {
        sample.handles = handlesFromSystemTable();
    }
    return sample;
}

}  // namespace bench
