#pragma once

#include "ExploredWorld.h"

#include <cstdint>

namespace sim {

struct Shrunk {
    ExploredWorld world;
    Verdict verdict;
    unsigned schedulesRun = 0;
};

// The smallest world, made smaller one part at a time while it still fails
// under `seed` with a finding of the same kind as `failing`'s first: a
// failing schedule with the fewest actors and events, for a reader of its
// trace. Greedy; every candidate is one schedule more.
Shrunk shrink(std::uint64_t seed, const ExploredWorld& world, const Verdict& failing);

}  // namespace sim
