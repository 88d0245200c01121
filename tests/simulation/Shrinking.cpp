#include "Shrinking.h"

#include <string>

namespace sim {

namespace {

// A finding's kind: its words before the first colon ("lost", "doubled"),
// or its first three words ("the live log reached ..."): not the record,
// file or figure it names.
std::string kindOf(const std::string& finding) {
    const std::size_t colon = finding.find(':');
    std::size_t end = 0;
    for (int words = 0; words < 3 && end != std::string::npos; ++words) {
        end = finding.find(' ', end + (words == 0 ? 0 : 1));
    }
    return finding.substr(0, std::min(colon, end));
}

std::string firstKind(const Verdict& verdict) {
    return verdict.findings.empty() ? std::string() : kindOf(verdict.findings.front());
}

}  // namespace

Shrunk shrink(std::uint64_t seed, const ExploredWorld& world, const Verdict& failing) {
    Shrunk shrunk{world, failing, 0};
    const std::string kind = firstKind(failing);
    for (bool smaller = true; smaller;) {
        smaller = false;
        for (const ExploredWorld& candidate : smallerWorlds(shrunk.world)) {
            Verdict verdict = runSchedule(scenarioOf(candidate), seed);
            ++shrunk.schedulesRun;
            if (!verdict.passed && firstKind(verdict) == kind) {
                shrunk.world = candidate;
                shrunk.verdict = std::move(verdict);
                smaller = true;
                break;
            }
        }
    }
    return shrunk;
}

}  // namespace sim
