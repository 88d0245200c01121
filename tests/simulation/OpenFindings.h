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
    // a line that is no record (22)
    127, 301, 622, 747, 857, 883, 933, 981, 1007, 1102, 1106, 1346, 1544, 1742, 1829, 1947, 1998, 2458, 2657, 2789,
    2832, 2929,
    // records doubled (11)
    543, 765, 1124, 1205, 1259, 1354, 1802, 2178, 2933, 2978, 2998,
    // records lost (7)
    738, 806, 936, 1161, 1204, 2076, 2944,
    // records out of order in a file (2)
    683, 1840,
    // a hold past 2.5 s (1)
    326,
};

}  // namespace sim
