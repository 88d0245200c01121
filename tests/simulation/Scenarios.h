#pragma once

#include "Machine.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sim {

// A schedule's world: who is on the machine and what happens there. The
// seed chooses everything else (the interleaving, the times, the sizes).
struct Scenario {
    std::string name;
    std::string says;  // what it puts the log through
    Machine::Settings settings;
    std::function<void(Machine&)> build;
    std::uint64_t maxSteps = 3000000;
};

// The cases found on users' machines, each a world of its own.
const std::vector<Scenario>& namedScenarios();
const Scenario* findScenario(const std::string& name);

// A world made at random from the seed: our hosts (short- and long-lived,
// one thread or several), writers of the older rule, readers that hold or
// map files, indexers, users who edit, move, copy or mark backups, a disk
// that fills and frees, a clock set back, stalls and kills.
Scenario exploredScenario(std::uint64_t seed);

struct Verdict {
    bool passed = false;
    std::vector<std::string> findings;
    std::string trace;
    std::uint64_t steps = 0;
    std::int64_t peakLogBytes = 0;
    std::uint64_t mostMutexWork = 0;
};

// One schedule of `scenario` under `seed`. With `fullTrace` every step's
// note is kept (for a replay), else the last few hundred.
Verdict runSchedule(const Scenario& scenario, std::uint64_t seed, bool fullTrace = false);

}  // namespace sim
