// The rotation under deterministic simulation: the real parts on an
// in-memory Windows volume, many schedules of each world, by seed.
#include "OpenFindings.h"
#include "Scenarios.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>

namespace {

// How many seeds each named world is run with in the suite, and how long
// the random exploration runs (HALVEX_SIM_SECONDS, HALVEX_SIM_SEEDS).
constexpr std::uint64_t kSeedsPerScenario = 6;
constexpr unsigned kDefaultExploreSeconds = 60;
constexpr unsigned kExploreShards = 4;

std::uint64_t fromEnvironment(const char* name, std::uint64_t otherwise) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : otherwise;
}

std::string report(const sim::Scenario& scenario, std::uint64_t seed, const sim::Verdict& verdict) {
    std::ostringstream text;
    text << scenario.name << " (" << scenario.says << "), seed " << seed << ", " << verdict.steps << " steps:\n";
    for (const std::string& finding : verdict.findings) {
        text << "  - " << finding << "\n";
    }
    text << "replay: scripts/simulate --replay " << seed
         << (scenario.name == "explored" ? std::string() : " --scenario " + scenario.name) << "\nlast steps:\n";
    std::string trace = verdict.trace;
    const std::size_t keep = 6000;
    if (trace.size() > keep) {
        trace = "...\n" + trace.substr(trace.size() - keep);
    }
    return text.str() + trace;
}

class NamedWorld : public ::testing::TestWithParam<std::string> {};

TEST_P(NamedWorld, KeepsEveryRecordOnceAndTheLogBounded) {
    const sim::Scenario* scenario = sim::findScenario(GetParam());
    ASSERT_NE(scenario, nullptr);
    const std::uint64_t seeds = fromEnvironment("HALVEX_SIM_SEEDS", kSeedsPerScenario);
    for (std::uint64_t seed = 1; seed <= seeds; ++seed) {
        const sim::Verdict verdict = sim::runSchedule(*scenario, seed);
        ASSERT_TRUE(verdict.passed) << report(*scenario, seed, verdict);
    }
}

std::vector<std::string> namedWorlds() {
    std::vector<std::string> names;
    for (const sim::Scenario& scenario : sim::namedScenarios()) {
        names.push_back(scenario.name);
    }
    return names;
}

std::string testName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name;
    bool upper = true;
    for (char c : info.param) {
        if (c == '-') {
            upper = true;
        } else {
            name.push_back(upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
            upper = false;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Users, NamedWorld, ::testing::ValuesIn(namedWorlds()), testName);

// Worlds made at random from the seed: every seed of the explored range
// but the open findings, in shards that CTest runs side by side, each within
// a time budget; the count is said, so that the verdict's run shows how far
// the search went. (Threads would not help: the worlds' memory traffic is
// the system's, and it serialises them.)
class ExploredWorlds : public ::testing::TestWithParam<unsigned> {};

TEST_P(ExploredWorlds, KeepEveryRecordOnceAndTheLogBounded) {
    const auto budget = std::chrono::seconds(fromEnvironment("HALVEX_SIM_SECONDS", kDefaultExploreSeconds));
    const std::uint64_t first = fromEnvironment("HALVEX_SIM_FIRST_SEED", 1);
    const std::uint64_t last = fromEnvironment("HALVEX_SIM_LAST_SEED", sim::kExploredSeeds);
    const std::set<std::uint64_t> open(std::begin(sim::kOpenFindingSeeds), std::end(sim::kOpenFindingSeeds));
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t explored = 0;
    std::uint64_t passedOver = 0;
    std::uint64_t steps = 0;
    std::uint64_t seed = first + GetParam();
    for (; seed <= last && std::chrono::steady_clock::now() - start < budget; seed += kExploreShards) {
        if (open.count(seed) != 0) {
            ++passedOver;
            continue;
        }
        const sim::Scenario scenario = sim::exploredScenario(seed);
        const sim::Verdict verdict = sim::runSchedule(scenario, seed);
        ++explored;
        steps += verdict.steps;
        ASSERT_TRUE(verdict.passed) << report(scenario, seed, verdict);
    }
    std::cout << "[simulation] shard " << GetParam() << " of " << kExploreShards << ": explored " << explored
              << " schedules (" << steps << " steps) of seeds " << first << " to " << std::min(last, seed - 1)
              << ", " << passedOver << " open findings passed over" << std::endl;
    RecordProperty("schedules", static_cast<int>(explored));
}

INSTANTIATE_TEST_SUITE_P(Shards, ExploredWorlds, ::testing::Range(0u, kExploreShards));

}  // namespace
