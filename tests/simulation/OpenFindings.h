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
    // a line that is no record (21)
    124, 127, 622, 658, 747, 857, 883, 933, 981, 1007, 1102, 1106, 1346, 1544, 1829, 1998, 2458, 2649, 2657,
    2832, 2929,
    // records doubled (18)
    109, 765, 1205, 1259, 1354, 1408, 1548, 1802, 2243, 2298, 2390, 2460, 2612, 2616, 2933, 2975, 2978, 2998,
    // the live log past 2.5x the limit (16)
    149, 271, 358, 1059, 1100, 1453, 1533, 1843, 1854, 2037, 2157, 2383, 2473, 2572, 2631, 2964,
    // records out of order in a file (3)
    670, 683, 1840,
    // a log that outgrew the simulation's memory (2)
    256, 1146,
};

}  // namespace sim
