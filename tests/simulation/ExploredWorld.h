#pragma once

#include "Scenarios.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// What a seed puts on the machine of an explored world: who is there and
// what happens, each a count or a switch, so that a failing world can be
// made smaller one part at a time. The schedule itself (interleaving, times,
// sizes) still comes from the seed.
struct ExploredWorld {
    bool posixDelete = false;
    bool liveListingSizes = false;
    std::uint64_t smallDiskLimits = 0;  // the volume's size in limits; 0: a large volume
    std::uint64_t hosts = 1;
    std::uint64_t olderRule = 0;
    std::uint64_t readers = 0;
    bool indexer = false;
    bool user = false;
    bool clockBack = false;
    unsigned stalls = 0;
    unsigned kills = 0;
    std::int64_t prefillBytes = 0;
    std::uint64_t subSeed = 0;  // the actors' plans

    // As --world takes it: "hosts=2,older=1,...".
    std::string asText() const;
    static bool parse(const std::string& text, ExploredWorld& world);
    // What it puts the log through, in words.
    std::string says() const;
};

ExploredWorld exploredWorld(std::uint64_t seed);
Scenario scenarioOf(const ExploredWorld& world);

// Each world one part smaller than `world` (an actor fewer, a stall fewer,
// a switch off, less in the log at the start).
std::vector<ExploredWorld> smallerWorlds(const ExploredWorld& world);

}  // namespace sim
