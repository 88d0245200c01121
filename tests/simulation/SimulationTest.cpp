// The rotation under deterministic simulation: the real parts on an
// in-memory Windows volume, many schedules of each world, by seed.
#include "Scenarios.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

namespace {

// How many seeds each named world is run with in the suite, and how long
// the random exploration runs (HALVEX_SIM_SECONDS, HALVEX_SIM_SEEDS).
constexpr std::uint64_t kSeedsPerScenario = 6;
constexpr unsigned kDefaultExploreSeconds = 45;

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

// Worlds made at random from the seed, as many as fit the budget; the count
// is said, so that the verdict's run shows how far the search went.
TEST(ExploredWorlds, KeepEveryRecordOnceAndTheLogBounded) {
    const auto budget = std::chrono::seconds(fromEnvironment("HALVEX_SIM_SECONDS", kDefaultExploreSeconds));
    const std::uint64_t first = fromEnvironment("HALVEX_SIM_FIRST_SEED", 1);
    const auto start = std::chrono::steady_clock::now();
    std::uint64_t explored = 0;
    std::uint64_t steps = 0;
    for (std::uint64_t seed = first; std::chrono::steady_clock::now() - start < budget; ++seed) {
        const sim::Scenario scenario = sim::exploredScenario(seed);
        const sim::Verdict verdict = sim::runSchedule(scenario, seed);
        ++explored;
        steps += verdict.steps;
        ASSERT_TRUE(verdict.passed) << report(scenario, seed, verdict);
    }
    std::cout << "[simulation] explored " << explored << " schedules (" << steps << " steps) from seed " << first
              << std::endl;
    RecordProperty("schedules", static_cast<int>(explored));
}

}  // namespace
