/*
 * Keeps the list of named scenarios and runs any scenario, named or explored, to a verdict. A
 * scenario's build function only furnishes a machine: first the log, then backups cut from it,
 * then the actors with their start times. runSchedule makes a fresh machine for each call, so
 * schedules share nothing but the constant list. Start times a few milliseconds apart suggest who
 * goes first, while the seed decides the interleaving.
 */
#include "Scenarios.h"

#include "ExploredWorld.h"

#include "logging/targets/LogTargetConstants.h"

#include <algorithm>
#include <new>

namespace sim {

namespace {

constexpr std::int64_t kMiB = 1024 * 1024;
// Log sizes are mostly given relative to the limit, so that they stay just past it or just short
// of it if it changes. The 6 MiB of the pending backups are absolute and need a limit well above
// that to leave a part of the log not yet copied.
constexpr std::int64_t kLimit = yarv::targets::kRotationSizeBytes;

// The count is for each thread: a plan of 400 records with four threads writes 1600.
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
    // Goes on to the next second even when the clock is already at the start of one, so the
    // scenario has the full 1000 ms before it. A wall time ending in 417 ms loses the 417 and
    // gains 1000.
    const std::uint64_t wall = machine.world().wallMs();
    machine.world().setWallMs(wall - wall % 1000 + 1000);
}

// The log as a writer of the older rule leaves it once it has emptied it
// while others held it open and written on: `bytes` of records, without the mark.
void olderRuleLogWithoutMark(Machine& m, std::int64_t bytes) {
    // The records stay in the ledger as written; only the two bytes of the mark go. prefillLog
    // begins with the mark, so there are at least two bytes to skip.
    m.prefillLog(bytes);
    const std::vector<unsigned char>& log = m.files().contents(m.logPath());
    m.files().setContents(m.logPath(), std::vector<unsigned char>(log.begin() + 2, log.end()));
}

// A writer of the older rule that checks the size at every record, from
// `startMs` on, without a pause: it rotates as soon as the log is full.
OlderRuleWriter::Plan rotatingAtEveryRecord(std::uint64_t startMs) {
    OlderRuleWriter::Plan older;
    older.records = 420;
    older.recordsPerCheck = 1;
    older.pauseBoundMs = 0;
    older.startMs = startMs;
    return older;
}

// A host stopped with 2.5 MiB of its copy made, for 6 s, and one that writes
// on meanwhile and so rotates without waiting for its claim.
void aCopierStoppedAndOneThatOvertakes(Machine& m) {
    OurHost& stalled = m.host("h1", longLived(60));
    // Multiplied before it is divided: 5 * kMiB / 2 is 2621440 bytes, whereas 5 / 2 * kMiB would
    // be 2 MiB in whole numbers.
    stalled.processFiles().stallAfterCopying(5 * kMiB / 2, 6000);
    // Starts 20 ms after h1, so that h1 is the one to take the claim and begin the copy.
    m.host("h2", longLived(700, 20));
}

// A log just past the limit whose first 6 MiB are in a pending backup, which
// a user then does `act` to before a host rotates.
std::function<void(Machine&)> userActsOnThePendingBackup(User::Act act) {
    // `act` is captured by value, because the function returned is called long after this one has
    // ended.
    return [act](Machine& m) {
        m.prefillLog(kLimit + kMiB / 2);
        m.pendingBackup(6 * kMiB);
        User::Plan user;
        user.acts = {act};
        // The pending backup is the only backup on the volume at this point, so the newest one is
        // the one meant.
        user.target = Target::NewestBackup;
        user.times = 1;
        m.user("user", user);
        m.host("h1", longLived(200, 50));
    };
}

// The end of the log's last line that ends at or before `at`.
std::int64_t lineEndBefore(Machine& m, std::int64_t at) {
    const auto& log = m.files().contents(m.logPath());
    // An even offset keeps the search on whole UTF-16 units. An offset that is already a line's
    // end comes back unchanged; with no line end before it, the search stops at 2, just behind the
    // mark.
    auto end = static_cast<std::size_t>(std::min<std::int64_t>(at, static_cast<std::int64_t>(log.size()))) & ~std::size_t{1};
    while (end >= 4 && !(log[end - 4] == '\r' && log[end - 3] == 0 && log[end - 2] == '\n' && log[end - 1] == 0)) {
        end -= 2;
    }
    return static_cast<std::int64_t>(end);
}

// Names are the keys findScenario looks for, and the first match wins, so each has to be unique.
// All of these run with the default settings, on a large volume.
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
            // The 40 ms give the host's one call time to rotate first and leave the rest of the
            // second for refilling the log.
            m.olderRule("o1", rotatingAtEveryRecord(40));
        }});
    scenarios.push_back(Scenario{
        "log-moved-aside-then-older-rule-same-second",
        "a host's one call finds the log without its mark, as a writer of the older rule left it, and moves it "
        "aside, then exits; another writer of the older rule refills the log and rotates within the same second",
        {},
        [](Machine& m) {
            atSecondStart(m);
            // At 3 MiB the log is far below the limit, so its size gives no reason to move it; the
            // missing mark does.
            olderRuleLogWithoutMark(m, 3 * kMiB);
            m.host("h1", oneCall());
            m.olderRule("o1", rotatingAtEveryRecord(40));
        }});
    scenarios.push_back(Scenario{
        "stalled-copier-resumes",
        "a copier is stopped with 2.5 MiB of its copy made; a rotation that no longer waits for its claim "
        "overtakes it and the log refills; then the copier resumes",
        {},
        [](Machine& m) {
            m.prefillLog(2 * kLimit + 512 * 1024);
            aCopierStoppedAndOneThatOvertakes(m);
        }});
    scenarios.push_back(Scenario{
        "huge-log-under-the-mutex",
        "a 60 MiB log, its claim squatted by a hung host, in front of long-lived writers",
        {},
        [](Machine& m) {
            m.prefillLog(6 * kLimit);
            // Sleeps for 60 s, so that the claim stays taken while the hosts write.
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
            // Without write or delete sharing, opening the backup for writing, renaming it or
            // deleting it fails for the others while the reader has it open.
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
            // Set last, as the file has to exist first and is written by pendingBackup.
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
            // Keeps the process alive for 12 s after its last record. Its end would close every
            // handle it has and so hide a hold it failed to give up.
            plan.idleAtEndMs = 12000;
            // One MiB short of the limit, so that the burst itself brings on the first rotation.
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
            // Their names run from 3600 to 3669 s ahead, while the pending backup is dated 1 s
            // ago, so by name all seventy are newer than it.
            m.datedAhead(70, 3600);
            m.host("h1", longLived(200));
        }});
    scenarios.push_back(Scenario{
        "user-copy-of-the-pending-backup",
        "a user saves a copy of the pending backup under a backup's name, then a host rotates",
        {},
        userActsOnThePendingBackup(User::Act::CopyAsBackup)});
    scenarios.push_back(Scenario{
        "line-deleted-then-one-appended-to-the-pending-backup",
        "a user deletes a line from the pending backup and then types one at its end, then a host rotates",
        {},
        [](Machine& m) {
            m.prefillLog(kLimit + kMiB / 2);
            m.pendingBackup(6 * kMiB);
            User::Plan deletes;
            deletes.acts = {User::Act::DeleteLine};
            deletes.target = Target::NewestBackup;
            deletes.times = 1;
            m.user("user", deletes);
            // Copied for its target and its single round; only the act and the start differ. The
            // 10 ms put the typed line behind the deletion, and the host's 50 ms put the rotation
            // behind both.
            User::Plan types = deletes;
            types.acts = {User::Act::AppendLine};
            types.startMs = 10;
            m.user("user-again", types);
            m.host("h1", longLived(200, 50));
        }});
    scenarios.push_back(Scenario{
        "older-rule-copies-of-a-log-not-emptied",
        "two writers of the older rule each copied the whole of a log that could not be emptied (the earlier "
        "copy touched since), a rotation of ours went on from the later one, then a host rotates",
        {},
        [](Machine& m) {
            m.prefillLog(kLimit + 2 * kMiB);
            // All three ends are ends of lines, so our backup from `second` to `ours` begins with
            // a whole record. It shares its second with the later copy and therefore takes number
            // 2.
            const std::int64_t first = lineEndBefore(m, 3 * kMiB);
            const std::int64_t second = lineEndBefore(m, 6 * kMiB);
            const std::int64_t ours = lineEndBefore(m, 8 * kMiB);
            const std::wstring earlier = m.backupOf(0, first, 3, 1, true);
            m.backupOf(0, second, 2, 1, true);
            m.backupOf(second, ours, 2, 2, false);
            // File times count in units of 100 ns, so this is one second ahead of now. The copy
            // with the oldest name thus gets the newest time, and the order by name and the order
            // by time disagree.
            m.files().touch(earlier, m.files().now() + 10000000ULL);
            m.host("h1", longLived(200, 50));
        }});
    scenarios.push_back(Scenario{
        "older-rule-copy-cut-inside-a-line",
        "a writer of the older rule was killed with its copy of the log ended inside a line, a rotation of ours "
        "went on from that line's start, then a host rotates",
        {},
        [](Machine& m) {
            m.prefillLog(kLimit + 2 * kMiB);
            // 1000 bytes are 500 characters, and the shortest record asked for has 8192, so the
            // cut falls inside the next line without splitting a character.
            const std::int64_t cut = lineEndBefore(m, 3 * kMiB) + 1000;
            const std::int64_t ours = lineEndBefore(m, 8 * kMiB);
            m.backupOf(0, cut, 2, 1, true);
            // Searching back from the cut finds the end of the line before it again, so this
            // backup repeats the 1000 bytes the older copy ends with.
            m.backupOf(lineEndBefore(m, cut), ours, 2, 2, false);
            m.host("h1", longLived(200, 50));
        }});
    scenarios.push_back(Scenario{
        "log-without-its-mark-and-a-pending-backup",
        "a writer of the older rule emptied the log while others held it and wrote it again without the mark; "
        "its first 6 MiB are in a pending backup; then a host starts",
        {},
        [](Machine& m) {
            olderRuleLogWithoutMark(m, kLimit + kMiB / 2);
            // Cut from the log after its mark was taken off, so this backup has no mark either.
            m.pendingBackup(6 * kMiB);
            m.host("h1", longLived(200, 50));
        }});
    scenarios.push_back(Scenario{
        "stalled-copier-resumes-on-a-mapped-log",
        "a reader maps the log, so that no rotation can empty it; a copier is stopped with 2.5 MiB of its copy "
        "made, a rotation that no longer waits for its claim names a backup of the same part, then the copier "
        "resumes",
        {},
        [](Machine& m) {
            m.prefillLog(2 * kLimit + 512 * 1024);
            HoldingReader::Plan reader;
            reader.target = Target::Log;
            reader.maps = true;
            // Held for 12 s, twice the copier's 6 s stop, so that the log is still mapped when the
            // copier resumes.
            reader.holdMs = 12000;
            m.reader("viewer", reader);
            aCopierStoppedAndOneThatOvertakes(m);
        }});
    return scenarios;
}

}  // namespace

const std::vector<Scenario>& namedScenarios() {
    // Built at the first call and kept to the end of the program, so the pointers findScenario
    // returns stay valid.
    static const std::vector<Scenario> scenarios = makeNamed();
    return scenarios;
}

// Returns null for a name that is not in the list; explored worlds are not found here.
const Scenario* findScenario(const std::string& name) {
    for (const Scenario& scenario : namedScenarios()) {
        if (scenario.name == name) {
            return &scenario;
        }
    }
    return nullptr;
}

// The seed chooses only the world here. runSchedule takes a seed of its own for the schedule, and
// a replay needs both to be the same as before.
Scenario exploredScenario(std::uint64_t seed) { return scenarioOf(exploredWorld(seed)); }

Verdict runSchedule(const Scenario& scenario, std::uint64_t seed, bool fullTrace) {
    Machine machine(seed, scenario.settings);
    // Comes before build, so that what happens while the machine is furnished is traced in the
    // same way.
    machine.world().traceAll(fullTrace);
    scenario.build(machine);
    Verdict verdict;
    try {
        verdict.passed = machine.run(scenario.maxSteps);
        verdict.findings = machine.invariants().findings();
    } catch (const std::bad_alloc&) {
        // A world whose files outgrew the simulation's own memory: the log grew without bound.
        verdict.passed = false;
        // The exception skipped the check at the end of run, so these are the findings made up to
        // that step.
        verdict.findings = machine.invariants().findings();
        verdict.findings.push_back("the files outgrew the simulation's memory (a log without bound?)");
    }
    // Read on both ways out, while the machine still exists; the verdict is what remains of it.
    verdict.trace = machine.world().trace();
    verdict.steps = machine.world().steps();
    verdict.peakLogBytes = machine.invariants().peakLogBytes();
    verdict.mostMutexWork = machine.objects().mostWorkInOneHold();
    return verdict;
}

}  // namespace sim
