// scripts/simulate: explores schedules by seed, or replays one.
//
//   rotation_simulate [--scenario NAME] [--from SEED] [--seeds N] [--keep-going]   explore
//   rotation_simulate [--scenario NAME] --replay SEED [--trace]     one schedule again
//   rotation_simulate --replay SEED --shrink                        and the smallest world that still fails
//   rotation_simulate --replay SEED --world WORLD [--trace]          a world --shrink printed
//   rotation_simulate --list                                        the named worlds
//
// Without --scenario the worlds are made at random from each seed.
#include "ExploredWorld.h"
#include "Scenarios.h"
#include "Shrinking.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Returns the exit code for a bad command line, so that main can end with it directly. The code 2
// keeps a wrong call apart from 1, which means that a schedule failed.
int usage() {
    std::fprintf(stderr,
                 "usage: rotation_simulate [--scenario NAME] [--from SEED] [--seeds N] [--keep-going]\n"
                 "       rotation_simulate [--scenario NAME] --replay SEED [--trace]\n"
                 "       rotation_simulate --replay SEED [--world WORLD] [--shrink] [--trace]\n"
                 "       rotation_simulate --list\n");
    return 2;
}

// Sizes are divided as whole numbers, so a part of a KiB is dropped: 1536 bytes print as 1. The
// casts make each argument match its printf format whatever width the verdict's own types have.
void print(const sim::Scenario& scenario, std::uint64_t seed, const sim::Verdict& verdict, bool trace) {
    std::printf("%s seed %llu: %s in %llu steps (the log's peak %lld KiB, a hold's most work %llu KiB)\n",
                scenario.name.c_str(), static_cast<unsigned long long>(seed), verdict.passed ? "passed" : "FAILED",
                static_cast<unsigned long long>(verdict.steps), static_cast<long long>(verdict.peakLogBytes / 1024),
                static_cast<unsigned long long>(verdict.mostMutexWork / 1024));
    std::printf("  world: %s\n", scenario.says.c_str());
    for (const std::string& finding : verdict.findings) {
        std::printf("  - %s\n", finding.c_str());
    }
    // A failure brings its trace even when --trace was not given; a pass shows it only on request.
    if (trace || !verdict.passed) {
        std::printf("%s", verdict.trace.c_str());
    }
}

}  // namespace

// Reads the options, then either replays one seed or explores a range of them. Ends with 0 when no
// schedule failed (or after --list), 1 when one did, and 2 when the command line could not be
// used.
int main(int argc, char** argv) {
    std::string name;
    std::uint64_t from = 1;
    std::uint64_t seeds = 1000;
    std::uint64_t replay = 0;
    bool replaying = false;
    bool trace = false;
    bool keepGoing = false;
    bool shrinking = false;
    std::string worldText;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option that needs a value but stands last matches none of its branches and falls
        // through to the usage text, so argv is never read past its end.
        const bool hasValue = i + 1 < argc;
        if (arg == "--scenario" && hasValue) {
            name = argv[++i];
        } else if (arg == "--from" && hasValue) {
            // Base 10 only. Text that does not start with a number reads as 0 and is not reported,
            // and "12x" reads as 12.
            from = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--seeds" && hasValue) {
            seeds = std::strtoull(argv[++i], nullptr, 10);
        } else if (arg == "--replay" && hasValue) {
            replay = std::strtoull(argv[++i], nullptr, 10);
            // A flag of its own, because 0 is a seed that can be replayed and so cannot mean "no
            // replay".
            replaying = true;
        } else if (arg == "--keep-going") {
            keepGoing = true;
        } else if (arg == "--trace") {
            trace = true;
        } else if (arg == "--shrink") {
            shrinking = true;
        } else if (arg == "--world" && hasValue) {
            worldText = argv[++i];
        } else if (arg == "--list") {
            for (const sim::Scenario& scenario : sim::namedScenarios()) {
                std::printf("%s: %s\n", scenario.name.c_str(), scenario.says.c_str());
            }
            return 0;
        } else {
            return usage();
        }
    }
    const sim::Scenario* named = nullptr;
    // The lookup runs only when a name was given. After this check a null `named` therefore means
    // one thing: the world is made from the seed.
    if (!name.empty() && (named = sim::findScenario(name)) == nullptr) {
        std::fprintf(stderr, "rotation_simulate: no world called %s (--list names them)\n", name.c_str());
        return 2;
    }
    if (replaying) {
        // The seed's own world comes first, and the --world text is then parsed into it. The seed
        // is still what runSchedule gets below, so a shrunk world runs under the seed it was found
        // with.
        sim::ExploredWorld world = sim::exploredWorld(replay);
        if (!worldText.empty() && !sim::ExploredWorld::parse(worldText, world)) {
            std::fprintf(stderr, "rotation_simulate: --world takes NAME=COUNT,... as --shrink prints it\n");
            return 2;
        }
        // A named scenario wins over --world, whose text must still parse.
        const sim::Scenario scenario = named != nullptr ? *named : sim::scenarioOf(world);
        const sim::Verdict verdict = sim::runSchedule(scenario, replay, trace);
        print(scenario, replay, verdict, trace);
        // Shrinking starts from the explored world and its failing verdict, so --shrink does
        // nothing for a named scenario or a pass.
        if (shrinking && named == nullptr && !verdict.passed) {
            const sim::Shrunk shrunk = sim::shrink(replay, world, verdict);
            std::printf("\nshrunk, in %u more schedules, to %llu steps (from %llu): %s\n", shrunk.schedulesRun,
                        static_cast<unsigned long long>(shrunk.verdict.steps),
                        static_cast<unsigned long long>(verdict.steps), shrunk.world.says().c_str());
            for (const std::string& finding : shrunk.verdict.findings) {
                std::printf("  - %s\n", finding.c_str());
            }
            // Both seed and world are needed here: the seed alone would make the unshrunk world
            // again.
            std::printf("replay: scripts/simulate --replay %llu --world %s --trace\n",
                        static_cast<unsigned long long>(replay), shrunk.world.asText().c_str());
        }
        return verdict.passed ? 0 : 1;
    }
    std::uint64_t failed = 0;
    // The end is exclusive: --from 5 --seeds 3 runs 5, 6 and 7. With --seeds 0 nothing runs and
    // the result counts as a success.
    for (std::uint64_t seed = from; seed < from + seeds; ++seed) {
        const sim::Scenario scenario = named != nullptr ? *named : sim::exploredScenario(seed);
        const sim::Verdict verdict = sim::runSchedule(scenario, seed);
        if (!verdict.passed) {
            ++failed;
            // With --keep-going only the first failure is printed in full; later ones get one line
            // with their first finding, so that a long run stays readable.
            if (!keepGoing || failed == 1) {
                print(scenario, seed, verdict, false);
                std::printf("replay: scripts/simulate --replay %llu%s%s\n", static_cast<unsigned long long>(seed),
                            named != nullptr ? " --scenario " : "", named != nullptr ? name.c_str() : "");
            } else {
                std::printf("seed %llu failed: %s\n", static_cast<unsigned long long>(seed),
                            verdict.findings.empty() ? "" : verdict.findings.front().c_str());
            }
            if (!keepGoing) {
                break;
            }
        }
    }
    std::printf("[simulate] %llu schedules from seed %llu: %llu failed\n", static_cast<unsigned long long>(seeds),
                static_cast<unsigned long long>(from), static_cast<unsigned long long>(failed));
    return failed == 0 ? 0 : 1;
}
