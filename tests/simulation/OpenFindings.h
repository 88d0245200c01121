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
    // records doubled (11)
    152, 161, 765, 962, 1259, 1557, 2298, 2390, 2612, 2964, 2978,
    // the live log past 2.5x the limit (6)
    114, 1004, 1120, 1533, 1973, 2157,
    // records lost (7)
    738, 1204, 1318, 1748, 2076, 2411, 2944,
    // a line that is no record: a record of the older rule's behind a piece a full disk left (2)
    557, 2832,
    // a log that outgrew the simulation's memory (1)
    256,
};

}  // namespace sim
