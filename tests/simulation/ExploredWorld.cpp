/*
 * Turns a seed into a random test world, and a world into a scenario that the simulation can
 * build. The seed fixes each field of the world; one of those fields is a second seed, from which
 * the scenario's build step draws the detailed plans of hosts, readers and the rest. A world can
 * also be written as a line of text and read back, through one table that both directions share.
 * For a world worth cutting down, the last function lists simpler candidates, each one change away
 * from it.
 */
#include "ExploredWorld.h"

#include "logging/targets/LogTargetConstants.h"

#include <cstdlib>
#include <random>
#include <sstream>

namespace sim {

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;
constexpr std::int64_t kLimit = yarv::targets::kRotationSizeBytes;
// Files of the volume that hold less than this at the start make no world smaller.
constexpr std::int64_t kSmallestPrefillBytes = 64 * 1024;

// The fields of a world as --world writes them, by name, as unsigned counts
// (switches 0 or 1).
struct Field {
    const char* name;
    std::uint64_t (*get)(const ExploredWorld&);
    // Takes values as they come, with no range check: a switch turns on for anything but 0, and
    // the counts of stalls and kills are narrowed to unsigned.
    void (*set)(ExploredWorld&, std::uint64_t);
};

// Both asText and parse walk this table, so a field added to the world but not here is lost when
// the world goes through text. The order here is the order in the text.
const Field kFields[] = {
    {"posix", [](const ExploredWorld& w) -> std::uint64_t { return w.posixDelete; },
     [](ExploredWorld& w, std::uint64_t v) { w.posixDelete = v != 0; }},
    {"live", [](const ExploredWorld& w) -> std::uint64_t { return w.liveListingSizes; },
     [](ExploredWorld& w, std::uint64_t v) { w.liveListingSizes = v != 0; }},
    {"disk", [](const ExploredWorld& w) { return w.smallDiskLimits; },
     [](ExploredWorld& w, std::uint64_t v) { w.smallDiskLimits = v; }},
    {"hosts", [](const ExploredWorld& w) { return w.hosts; }, [](ExploredWorld& w, std::uint64_t v) { w.hosts = v; }},
    {"older", [](const ExploredWorld& w) { return w.olderRule; },
     [](ExploredWorld& w, std::uint64_t v) { w.olderRule = v; }},
    {"readers", [](const ExploredWorld& w) { return w.readers; },
     [](ExploredWorld& w, std::uint64_t v) { w.readers = v; }},
    {"indexer", [](const ExploredWorld& w) -> std::uint64_t { return w.indexer; },
     [](ExploredWorld& w, std::uint64_t v) { w.indexer = v != 0; }},
    {"user", [](const ExploredWorld& w) -> std::uint64_t { return w.user; },
     [](ExploredWorld& w, std::uint64_t v) { w.user = v != 0; }},
    {"clockback", [](const ExploredWorld& w) -> std::uint64_t { return w.clockBack; },
     [](ExploredWorld& w, std::uint64_t v) { w.clockBack = v != 0; }},
    {"stalls", [](const ExploredWorld& w) -> std::uint64_t { return w.stalls; },
     [](ExploredWorld& w, std::uint64_t v) { w.stalls = static_cast<unsigned>(v); }},
    {"kills", [](const ExploredWorld& w) -> std::uint64_t { return w.kills; },
     [](ExploredWorld& w, std::uint64_t v) { w.kills = static_cast<unsigned>(v); }},
    {"prefill", [](const ExploredWorld& w) { return static_cast<std::uint64_t>(w.prefillBytes); },
     [](ExploredWorld& w, std::uint64_t v) { w.prefillBytes = static_cast<std::int64_t>(v); }},
    {"plans", [](const ExploredWorld& w) { return w.subSeed; },
     [](ExploredWorld& w, std::uint64_t v) { w.subSeed = v; }},
};

}  // namespace

// Gives name=value pairs split by commas, such as "posix=1,live=0,disk=0,hosts=2" and so on
// through the table. Switches are written too when off, so the text sets each listed field when
// parsed.
std::string ExploredWorld::asText() const {
    std::string text;
    for (const Field& field : kFields) {
        text += (text.empty() ? "" : ",") + std::string(field.name) + "=" + std::to_string(field.get(*this));
    }
    return text;
}

// Changes the given world in place: fields the text does not name keep their values, and a name
// given twice takes the later value. On false, the pieces before the bad one have already been
// applied. An empty text is accepted and changes nothing.
bool ExploredWorld::parse(const std::string& text, ExploredWorld& world) {
    std::istringstream pieces(text);
    std::string piece;
    while (std::getline(pieces, piece, ',')) {
        const std::size_t equals = piece.find('=');
        if (equals == std::string::npos) {
            return false;
        }
        const std::string name = piece.substr(0, equals);
        char* end = nullptr;
        const std::uint64_t value = std::strtoull(piece.c_str() + equals + 1, &end, 10);
        // The first test rejects a value with no digits, as in "hosts="; the second rejects
        // anything after the number, as in "hosts=3x".
        if (end == piece.c_str() + equals + 1 || *end != '\0') {
            return false;
        }
        bool known = false;
        for (const Field& field : kFields) {
            if (name == field.name) {
                field.set(world, value);
                known = true;
            }
        }
        if (!known) {
            return false;
        }
    }
    return true;
}

// For people to read, not to rebuild a world from: the delete mode, the listing switch and the
// plans' seed are left out, and the log's size is cut to whole MiB, so 1.5 MiB reads as 1.
std::string ExploredWorld::says() const {
    return std::to_string(hosts) + " hosts, " + std::to_string(olderRule) + " older-rule writers, " +
           std::to_string(readers) + " readers" + (indexer ? ", an indexer" : "") + (user ? ", a user" : "") +
           (smallDiskLimits != 0 ? ", a small disk" : "") + (clockBack ? ", the clock set back" : "") + ", " +
           std::to_string(stalls) + " stalls, " + std::to_string(kills) + " kills, log at " +
           std::to_string(prefillBytes / kMiB) + " MiB";
}

// The same seed gives the same world as long as the draws keep their order: a draw added, removed
// or moved changes the fields drawn after it for existing seeds.
ExploredWorld exploredWorld(std::uint64_t seed) {
    ExploredWorld world;
    std::mt19937_64 choose(seed ^ 0x9E3779B97F4A7C15ULL);
    // A plain remainder rather than a standard distribution, whose results may differ between
    // libraries; the engine's own sequence is fixed by the standard.
    auto below = [&choose](std::uint64_t bound) { return bound == 0 ? 0 : choose() % bound; };
    world.posixDelete = below(2) != 0;
    world.liveListingSizes = below(4) == 0;
    if (below(6) == 0) {
        // From 3 to 6 rotation limits of room; 0 stands for no small disk.
        world.smallDiskLimits = 3 + below(4);
    }
    world.hosts = 1 + below(4);
    world.olderRule = below(3);
    world.readers = below(3);
    world.indexer = below(4) == 0;
    world.user = below(3) == 0;
    world.clockBack = below(6) == 0;
    world.stalls = static_cast<unsigned>(below(4));
    world.kills = static_cast<unsigned>(below(2));
    // None to three halves of the limit, plus less than one half more, so the log starts anywhere
    // from empty to just under twice the limit. A first draw of 2 or 3 puts it at or past the
    // limit from the start.
    world.prefillBytes = static_cast<std::int64_t>(below(4)) * kLimit / 2 + static_cast<std::int64_t>(below(kLimit / 2));
    world.subSeed = choose();
    return world;
}

Scenario scenarioOf(const ExploredWorld& world) {
    Scenario scenario;
    scenario.name = "explored";
    scenario.settings.deleteMode = world.posixDelete ? DeleteMode::PosixLike : DeleteMode::Classic;
    scenario.settings.liveListingSizes = world.liveListingSizes;
    if (world.smallDiskLimits != 0) {
        scenario.settings.capacityBytes = static_cast<std::uint64_t>(kLimit) * world.smallDiskLimits;
    }
    scenario.says = world.says();
    // Holds its own copy of the world, so the scenario may outlive the argument, and seeds its
    // generator inside, so each build draws the same plans again. Parts draw in sequence: with one
    // host fewer, the remaining hosts keep their plans but what follows them is drawn differently.
    scenario.build = [world](Machine& m) {
        std::mt19937_64 pick(world.subSeed);
        auto in = [&pick](std::uint64_t bound) { return bound == 0 ? 0 : pick() % bound; };
        if (world.prefillBytes > 0) {
            m.prefillLog(world.prefillBytes);
            if (world.prefillBytes > 2 * 8192 && in(3) == 0) {
                m.pendingBackup(world.prefillBytes / 2);
            }
        }
        for (std::uint64_t h = 0; h < world.hosts; ++h) {
            OurHost::Plan plan;
            plan.threads = static_cast<unsigned>(1 + in(3));
            // About one host in three writes just 1 to 3 records a thread; the others write 50 to
            // 349.
            plan.recordsPerThread = in(3) == 0 ? static_cast<unsigned>(1 + in(3)) : static_cast<unsigned>(50 + in(300));
            plan.startMs = in(2000);
            plan.pauseBoundMs = in(6);
            plan.exits = in(5) != 0;
            m.host("h" + std::to_string(h + 1), plan);
        }
        for (std::uint64_t o = 0; o < world.olderRule; ++o) {
            OlderRuleWriter::Plan plan;
            plan.records = static_cast<unsigned>(50 + in(300));
            plan.recordsPerCheck = static_cast<unsigned>(1 + in(16));
            plan.startMs = in(2000);
            plan.pauseBoundMs = in(6);
            m.olderRule("o" + std::to_string(o + 1), plan);
        }
        for (std::uint64_t r = 0; r < world.readers; ++r) {
            HoldingReader::Plan plan;
            plan.target = static_cast<Target>(in(3));
            // The last entry, 0, shares nothing: while such a handle is open, other opens of the
            // file fail.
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
        if (world.indexer) {
            Indexer::Plan plan;
            plan.untilMs = 2000 + in(8000);
            m.indexer("indexer", plan);
        }
        if (world.user) {
            User::Plan plan;
            plan.startMs = in(3000);
            plan.times = static_cast<unsigned>(1 + in(4));
            plan.target = in(2) == 0 ? Target::NewestBackup : Target::AnyBackup;
            m.user("user", plan);
        }
        if (world.smallDiskLimits != 0) {
            // Room comes later in the run: a disk of 3 limits grows to 7.
            m.at(2000 + in(4000), [](Machine& machine) {
                machine.files().setCapacity(machine.files().capacity() + 4 * static_cast<std::uint64_t>(kLimit));
            });
        }
        if (world.clockBack) {
            // Sets the wall clock back by one hour.
            m.at(in(3000), [](Machine& machine) { machine.world().setWallMs(machine.world().wallMs() - 3600 * 1000); });
        }
        m.chaos(world.stalls, world.kills, 8000);
    };
    return scenario;
}

// Each candidate starts from the given world, not from the candidate before it. Every change
// lowers a count or size or clears a switch, so repeated shrinking comes to an end, with an empty
// list. The delete mode and the plans' seed are never changed.
std::vector<ExploredWorld> smallerWorlds(const ExploredWorld& world) {
    std::vector<ExploredWorld> smaller;
    auto with = [&](auto change) {
        ExploredWorld candidate = world;
        change(candidate);
        smaller.push_back(candidate);
    };
    // The parts that take the most steps first.
    if (world.hosts > 1) with([](ExploredWorld& w) { --w.hosts; });
    if (world.olderRule > 0) with([](ExploredWorld& w) { --w.olderRule; });
    if (world.readers > 0) with([](ExploredWorld& w) { --w.readers; });
    if (world.indexer) with([](ExploredWorld& w) { w.indexer = false; });
    if (world.user) with([](ExploredWorld& w) { w.user = false; });
    if (world.stalls > 0) with([](ExploredWorld& w) { --w.stalls; });
    if (world.kills > 0) with([](ExploredWorld& w) { --w.kills; });
    if (world.clockBack) with([](ExploredWorld& w) { w.clockBack = false; });
    if (world.smallDiskLimits != 0) with([](ExploredWorld& w) { w.smallDiskLimits = 0; });
    if (world.liveListingSizes) with([](ExploredWorld& w) { w.liveListingSizes = false; });
    // Halving stops below 64 KiB, where only the empty log is left to try: 100 KiB offers 50 KiB
    // and 0, while 50 KiB offers 0 alone.
    if (world.prefillBytes >= kSmallestPrefillBytes) with([](ExploredWorld& w) { w.prefillBytes /= 2; });
    if (world.prefillBytes > 0) with([](ExploredWorld& w) { w.prefillBytes = 0; });
    return smaller;
}

}  // namespace sim
