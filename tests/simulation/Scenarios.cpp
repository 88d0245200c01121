#include "Scenarios.h"

#include "logging/targets/LogTargetConstants.h"

#include <new>

namespace sim {

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::int64_t kLimit = yarv::targets::kRotationSizeBytes;

OurHost::Plan longLived(unsigned records, std::uint64_t startMs = 0) {
    OurHost::Plan plan;
    plan.recordsPerThread = records;
    plan.startMs = startMs;
    plan.pauseBoundMs = 2;
    return plan;
}

OurHost::Plan oneCall(std::uint64_t startMs = 0) {
    OurHost::Plan plan;
    plan.recordsPerThread = 1;
    plan.startMs = startMs;
    return plan;
}

// The wall clock at the start of a second, so that what a scenario puts in
// one second stays there.
void atSecondStart(Machine& machine) {
    const std::uint64_t wall = machine.world().wallMs();
    machine.world().setWallMs(wall - wall % 1000 + 1000);
}

// The log as a writer of the older rule leaves it once it has emptied it
// while others held it open and written on: `bytes` of records, without the mark.
void olderRuleLogWithoutMark(Machine& m, std::int64_t bytes) {
    m.prefillLog(bytes);
    const std::vector<unsigned char>& log = m.files().contents(m.logPath());
    m.files().setContents(m.logPath(), std::vector<unsigned char>(log.begin() + 2, log.end()));
}

// A log just past the limit whose first 6 MiB are in a pending backup, which
// a user then does `act` to before a host rotates.
std::function<void(Machine&)> userActsOnThePendingBackup(User::Act act) {
    return [act](Machine& m) {
        m.prefillLog(kLimit + kMiB / 2);
        m.pendingBackup(6 * kMiB);
        User::Plan user;
        user.acts = {act};
        user.target = Target::NewestBackup;
        user.times = 1;
        m.user("user", user);
        m.host("h1", longLived(200, 50));
    };
}

std::vector<Scenario> makeNamed() {
    std::vector<Scenario> scenarios;
    scenarios.push_back(Scenario{
        "exiting-host-then-older-rule-same-second",
        "a host's one call rotates a full log and the host exits; a writer of the older rule refills the log and "
        "rotates within the same second",
        {},
        [](Machine& m) {
            atSecondStart(m);
            m.prefillLog(kLimit + 256 * 1024);
            m.host("h1", oneCall());
            OlderRuleWriter::Plan older;
            older.records = 420;
            older.recordsPerCheck = 1;
            older.pauseBoundMs = 0;
            older.startMs = 40;
            m.olderRule("o1", older);
        }});
    scenarios.push_back(Scenario{
        "log-moved-aside-then-older-rule-same-second",
        "a host's one call finds the log without its mark, as a writer of the older rule left it, and moves it "
        "aside, then exits; another writer of the older rule refills the log and rotates within the same second",
        {},
        [](Machine& m) {
            atSecondStart(m);
            olderRuleLogWithoutMark(m, 3 * kMiB);
            m.host("h1", oneCall());
            OlderRuleWriter::Plan older;
            older.records = 420;
            older.recordsPerCheck = 1;
            older.pauseBoundMs = 0;
            older.startMs = 40;
            m.olderRule("o1", older);
        }});
    scenarios.push_back(Scenario{
        "stalled-copier-resumes",
        "a copier is stopped with 2.5 MiB of its copy made; a rotation that no longer waits for its claim "
        "overtakes it and the log refills; then the copier resumes",
        {},
        [](Machine& m) {
            m.prefillLog(2 * kLimit + 512 * 1024);
            OurHost& stalled = m.host("h1", longLived(60));
            stalled.processFiles().stallAfterCopying(5 * kMiB / 2, 6000);
            m.host("h2", longLived(700, 20));
        }});
    scenarios.push_back(Scenario{
        "huge-log-under-the-mutex",
        "a 60 MiB log, its claim squatted by a hung host, in front of long-lived writers",
        {},
        [](Machine& m) {
            m.prefillLog(6 * kLimit);
            m.claimSquatter(60000);
            m.host("h1", longLived(120));
            m.host("h2", longLived(120, 5));
        }});
    scenarios.push_back(Scenario{
        "reader-holds-the-pending-backup",
        "a reader holds the pending backup open, sharing reading only, for 10 s while hosts write",
        {},
        [](Machine& m) {
            m.prefillLog(kLimit + kMiB / 2);
            m.pendingBackup(6 * kMiB);
            HoldingReader::Plan reader;
            reader.target = Target::NewestBackup;
            reader.share = FILE_SHARE_READ;
            reader.holdMs = 10000;
            m.reader("viewer", reader);
            m.host("h1", longLived(600, 10));
            m.host("h2", longLived(600, 10));
        }});
    scenarios.push_back(Scenario{
        "line-deleted-from-the-pending-backup",
        "a user deletes a line from the pending backup, then a host rotates",
        {},
        userActsOnThePendingBackup(User::Act::DeleteLine)});
    scenarios.push_back(Scenario{
        "line-appended-to-the-pending-backup",
        "a user appends a line to the pending backup, then a host rotates",
        {},
        userActsOnThePendingBackup(User::Act::AppendLine)});
    scenarios.push_back(Scenario{
        "read-only-pending-backup",
        "the pending backup is marked read-only (Windows refuses to write it), then hosts write",
        {},
        [](Machine& m) {
            m.prefillLog(kLimit + kMiB / 2);
            const std::wstring pending = m.pendingBackup(6 * kMiB);
            m.files().setAttributes(pending, FILE_ATTRIBUTE_READONLY);
            m.host("h1", longLived(600));
            m.host("h2", longLived(600, 5));
        }});
    scenarios.push_back(Scenario{
        "holds-after-a-burst",
        "a host of four threads makes backups for a few seconds and then stays idle",
        {},
        [](Machine& m) {
            OurHost::Plan plan = longLived(400);
            plan.threads = 4;
            plan.pauseBoundMs = 1;
            plan.idleAtEndMs = 12000;
            m.prefillLog(kLimit - kMiB);
            m.host("h1", plan);
        }});
    scenarios.push_back(Scenario{
        "backups-dated-ahead",
        "seventy backups dated an hour ahead beside a pending one, then hosts rotate",
        {},
        [](Machine& m) {
            m.prefillLog(kLimit + kMiB / 2);
            m.pendingBackup(6 * kMiB);
            m.datedAhead(70, 3600);
            m.host("h1", longLived(200));
        }});
    scenarios.push_back(Scenario{
        "user-copy-of-the-pending-backup",
        "a user saves a copy of the pending backup under a backup's name, then a host rotates",
        {},
        userActsOnThePendingBackup(User::Act::CopyAsBackup)});
    return scenarios;
}

}  // namespace

const std::vector<Scenario>& namedScenarios() {
    static const std::vector<Scenario> scenarios = makeNamed();
    return scenarios;
}

const Scenario* findScenario(const std::string& name) {
    for (const Scenario& scenario : namedScenarios()) {
        if (scenario.name == name) {
            return &scenario;
        }
    }
    return nullptr;
}

Scenario exploredScenario(std::uint64_t seed) {
    Scenario scenario;
    scenario.name = "explored";
    std::mt19937_64 choose(seed ^ 0x9E3779B97F4A7C15ULL);
    auto below = [&choose](std::uint64_t bound) { return bound == 0 ? 0 : choose() % bound; };
    scenario.settings.deleteMode = below(2) == 0 ? DeleteMode::Classic : DeleteMode::PosixLike;
    scenario.settings.liveListingSizes = below(4) == 0;
    const bool smallDisk = below(6) == 0;
    if (smallDisk) {
        scenario.settings.capacityBytes = static_cast<std::uint64_t>(kLimit) * (3 + below(4));
    }
    const std::uint64_t hosts = 1 + below(4);
    const std::uint64_t older = below(3);
    const std::uint64_t readers = below(3);
    const bool indexer = below(4) == 0;
    const bool user = below(3) == 0;
    const bool clockBack = below(6) == 0;
    const unsigned stalls = static_cast<unsigned>(below(4));
    const unsigned kills = static_cast<unsigned>(below(2));
    const std::int64_t prefill = static_cast<std::int64_t>(below(4)) * kLimit / 2 + static_cast<std::int64_t>(below(kLimit / 2));
    const std::uint64_t subSeed = choose();
    scenario.says = std::to_string(hosts) + " hosts, " + std::to_string(older) + " older-rule writers, " +
                    std::to_string(readers) + " readers" + (indexer ? ", an indexer" : "") + (user ? ", a user" : "") +
                    (smallDisk ? ", a small disk" : "") + (clockBack ? ", the clock set back" : "") + ", " +
                    std::to_string(stalls) + " stalls, " + std::to_string(kills) + " kills, log at " +
                    std::to_string(prefill / kMiB) + " MiB";
    scenario.build = [=](Machine& m) {
        std::mt19937_64 pick(subSeed);
        auto in = [&pick](std::uint64_t bound) { return bound == 0 ? 0 : pick() % bound; };
        if (prefill > 0) {
            m.prefillLog(prefill);
            if (prefill > 2 * 8192 && in(3) == 0) {
                m.pendingBackup(prefill / 2);
            }
        }
        for (std::uint64_t h = 0; h < hosts; ++h) {
            OurHost::Plan plan;
            plan.threads = static_cast<unsigned>(1 + in(3));
            plan.recordsPerThread = in(3) == 0 ? static_cast<unsigned>(1 + in(3)) : static_cast<unsigned>(50 + in(300));
            plan.startMs = in(2000);
            plan.pauseBoundMs = in(6);
            plan.exits = in(5) != 0;
            m.host("h" + std::to_string(h + 1), plan);
        }
        for (std::uint64_t o = 0; o < older; ++o) {
            OlderRuleWriter::Plan plan;
            plan.records = static_cast<unsigned>(50 + in(300));
            plan.recordsPerCheck = static_cast<unsigned>(1 + in(16));
            plan.startMs = in(2000);
            plan.pauseBoundMs = in(6);
            m.olderRule("o" + std::to_string(o + 1), plan);
        }
        for (std::uint64_t r = 0; r < readers; ++r) {
            HoldingReader::Plan plan;
            plan.target = static_cast<Target>(in(3));
            const DWORD shares[] = {FILE_SHARE_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0};
            plan.share = shares[in(4)];
            plan.maps = plan.target == Target::Log && in(2) == 0;
            plan.startMs = in(3000);
            plan.holdMs = 1 + in(4000);
            plan.pauseMs = in(500);
            plan.times = static_cast<unsigned>(1 + in(4));
            m.reader("r" + std::to_string(r + 1), plan);
        }
        if (indexer) {
            Indexer::Plan plan;
            plan.untilMs = 2000 + in(8000);
            m.indexer("indexer", plan);
        }
        if (user) {
            User::Plan plan;
            plan.startMs = in(3000);
            plan.times = static_cast<unsigned>(1 + in(4));
            plan.target = in(2) == 0 ? Target::NewestBackup : Target::AnyBackup;
            m.user("user", plan);
        }
        if (smallDisk) {
            m.at(2000 + in(4000), [](Machine& machine) {
                machine.files().setCapacity(machine.files().capacity() + 4 * static_cast<std::uint64_t>(kLimit));
            });
        }
        if (clockBack) {
            m.at(in(3000), [](Machine& machine) { machine.world().setWallMs(machine.world().wallMs() - 3600 * 1000); });
        }
        m.chaos(stalls, kills, 8000);
    };
    return scenario;
}

Verdict runSchedule(const Scenario& scenario, std::uint64_t seed, bool fullTrace) {
    Machine machine(seed, scenario.settings);
    machine.world().traceAll(fullTrace);
    scenario.build(machine);
    Verdict verdict;
    try {
        verdict.passed = machine.run(scenario.maxSteps);
        verdict.findings = machine.invariants().findings();
    } catch (const std::bad_alloc&) {
        // A world whose files outgrew the simulation's own memory: the log grew without bound.
        verdict.passed = false;
        verdict.findings = machine.invariants().findings();
        verdict.findings.push_back("the files outgrew the simulation's memory (a log without bound?)");
    }
    verdict.trace = machine.world().trace();
    verdict.steps = machine.world().steps();
    verdict.peakLogBytes = machine.invariants().peakLogBytes();
    verdict.mostMutexWork = machine.objects().mostWorkInOneHold();
    return verdict;
}

}  // namespace sim
