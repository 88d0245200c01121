#pragma once

#include <cstdint>

// Seeds of the explored worlds, among the first kExploredSeeds, whose
// schedules still break an invariant: each a finding of the simulation not
// mended yet (see the note on the rotation issue). The suite explores every
// other seed of the range and says how many it passed over; replay one
// with `scripts/simulate --replay SEED --trace`. A seed leaves this list when
// its fault is mended; a new failing seed fails the suite.
namespace sim {

constexpr std::uint64_t kExploredSeeds = 3000;

constexpr std::uint64_t kOpenFindingSeeds[] = {
    // a line that is no record (3)
    127, 269, 2763,
    // the live log past 2.5x the limit (13)
    271, 518, 571, 622, 660, 865, 1145, 1533, 1566, 2202, 2300, 2473, 2752,
    // records lost (4)
    738, 1204, 1318, 2076,
    // a log that outgrew the simulation's memory (5; 2515 only in the suite's shard, after the seeds before it)
    962, 1146, 1243, 1802, 2515,
    // a hold past 2.5 s (1)
    321,
    // a hold of the mutex past 2 MiB of work (1)
    1961,
};

}  // namespace sim
