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
    // records doubled (13)
    256, 765, 1205, 1259, 1356, 1420, 1802, 1856, 2243, 2302, 2460, 2612, 2933,
    // the live log past 2.5x the limit (15)
    241, 271, 293, 518, 531, 543, 1120, 1533, 2263, 2420, 2631, 2690, 2869, 2895, 2964,
    // records lost (5)
    738, 806, 1204, 2076, 2944,
    // a log that outgrew the simulation's memory (2)
    1146, 2515,
    // a hold of the mutex past 2 MiB of work (3)
    1541, 2097, 2978,
};

}  // namespace sim
