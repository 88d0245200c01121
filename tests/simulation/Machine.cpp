/*
 * Builds one simulated machine and runs one schedule on it. The actor functions create a process,
 * keep it in processes_ and start it, while the prefill and backup functions put files straight
 * onto the volume. Our hosts' file work comes back through opened, closed and wrote, which pass
 * what reaches the log to the ledger and holds on backups to the invariants. Backups are cut from
 * the log's present contents, so the log has to be filled before them, and both before run.
 */
#include "Machine.h"

#include "logformat/BackupName.h"
#include "logformat/LogFormat.h"
#include "logging/targets/BackupFiles.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/RotationNames.h"
#include "platform/TextConversion.h"

namespace sim {

namespace {

constexpr wchar_t kTempFolder[] = L"C:\\Users\\me\\AppData\\Local\\Temp\\";
constexpr wchar_t kLogName[] = L"Trelm.log";
// 2027-01-04 10:00:00 UTC: a working day's morning.
constexpr std::uint64_t kStartWallMs = 1799056800000ULL;

std::vector<unsigned char> utf16Bytes(const std::wstring& text) {
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() * 2);
    for (wchar_t c : text) {
        bytes.push_back(static_cast<unsigned char>(c & 0xFF));
        bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
    return bytes;
}

}  // namespace

// The lambda looks in hosts_ at the time of the call, so hosts added later are found. A process
// that host() did not make would throw from at().
Machine::Machine(std::uint64_t seed, const Settings& settings)
    : world_(seed),
      clock_(world_),
      files_(settings.deleteMode),
      objects_(world_),
      folder_(kTempFolder),
      invariants_(world_, files_, objects_, ledger_, folder_, ours_,
                  [this](int process) { return hosts_.at(process)->makesCalls(); }) {
    // The start varies by 0 to 999 ms with the seed. The draw comes from the world, so a draw
    // added before it would change all the later ones of the same seed.
    world_.setWallMs(kStartWallMs + world_.below(1000));
    files_.setListingSizesLive(settings.liveListingSizes);
    files_.setCapacity(settings.capacityBytes);
    // Comes after setWallMs, because the clock reads its time from the world.
    files_.setNow(clock_.fileTimeNow());
    files_.makeFolder(folder_);
    world_.onProcessEnd([this](int process) { processEnded(process); });
    machineProcess_ = world_.addProcess("machine");
}

Machine::~Machine() {
    // The processes go first: their parts close their handles through this
    // machine's watch, which needs all the rest.
    processes_.clear();
}

std::wstring Machine::logPath() const { return folder_ + kLogName; }

// Runs for a process that was killed and for one that ended by itself. Only a real kill of a
// process in processes_ is told to the ledger; one ended by the exit rule is not. Handles and
// named objects are given up in both cases, which is how a claim held by a dead process becomes
// free.
void Machine::processEnded(int process) {
    if (world_.killed(process)) {
        for (const auto& ended : processes_) {
            if (ended->process() == process && !ended->threads().endedByExitRule()) {
                ledger_.killed(ended->name());
            }
        }
    }
    files_.setCurrentProcess(process);
    files_.closeAllOf(process);
    objects_.processEnded(process);
    world_.note(world_.processName(process) + " ended");
}

void Machine::opened(int process, HANDLE file, const wchar_t* path, DWORD access, DWORD share) {
    trelm::BackupName parsed;
    const std::wstring name(path);
    if (name == logPath() && (access & GENERIC_WRITE) != 0) {
        logHandles_.insert(file);
    }
    // A hold is known by its shape alone: reading only, all three kinds of sharing, and a backup's
    // name behind the last backslash. If a host opened its holds with other flags, the invariants
    // would no longer hear of them.
    if (access == GENERIC_READ && share == (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE) &&
        trelm::parseBackupName(platform::wideToUtf8(name.substr(name.rfind(L'\\') + 1)), parsed)) {
        invariants_.holdOpened(process, file, world_.tickMs());
        world_.note("holds " + platform::wideToUtf8(name));
    }
}

// Called for other handles too; erasing one that is not in the set does nothing. Without the
// erase, a later file given the same handle value would count as the log.
void Machine::closed(HANDLE file) {
    logHandles_.erase(file);
    invariants_.holdClosed(file);
}

void Machine::wrote(HANDLE file, const void* buffer, DWORD bytes) {
    if (logHandles_.count(file) != 0) {
        const auto* data = static_cast<const unsigned char*>(buffer);
        ledger_.wroteToLog(std::vector<unsigned char>(data, data + bytes));
    }
}

// The watch is set before start, so that the host's first open is seen. hosts_ and the returned
// reference point at the object the unique_ptr owns, which stays in place when processes_ grows
// and lives until the machine's destructor.
OurHost& Machine::host(const std::string& name, const OurHost::Plan& plan) {
    auto host = std::make_unique<OurHost>(world_, clock_, files_, objects_, ledger_, folder_, name, plan);
    OurHost& made = *host;
    made.processFiles().watch(this);
    made.processFiles().countMutexWork();
    ours_.push_back(made.process());
    hosts_[made.process()] = &made;
    actorProcesses_.push_back(made.process());
    processes_.push_back(std::move(host));
    made.start();
    return made;
}

// Not watched, so its writes do not reach wrote(). The set olderRuleNames_ is shared with
// backupOf, which adds the names of the backups it lays down.
OlderRuleWriter& Machine::olderRule(const std::string& name, const OlderRuleWriter::Plan& plan) {
    auto writer = std::make_unique<OlderRuleWriter>(world_, clock_, files_, objects_, ledger_, olderRuleNames_,
                                                    folder_, name, plan);
    OlderRuleWriter& made = *writer;
    actorProcesses_.push_back(made.process());
    processes_.push_back(std::move(writer));
    made.start();
    return made;
}

HoldingReader& Machine::reader(const std::string& name, const HoldingReader::Plan& plan) {
    auto reader = std::make_unique<HoldingReader>(world_, clock_, files_, objects_, ledger_, folder_, name, plan);
    HoldingReader& made = *reader;
    actorProcesses_.push_back(made.process());
    processes_.push_back(std::move(reader));
    made.start();
    return made;
}

Indexer& Machine::indexer(const std::string& name, const Indexer::Plan& plan) {
    auto indexer = std::make_unique<Indexer>(world_, clock_, files_, objects_, ledger_, folder_, name, plan);
    Indexer& made = *indexer;
    actorProcesses_.push_back(made.process());
    processes_.push_back(std::move(indexer));
    made.start();
    return made;
}

User& Machine::user(const std::string& name, const User::Plan& plan) {
    auto user = std::make_unique<User>(world_, clock_, files_, objects_, ledger_, folder_, name, plan);
    User& made = *user;
    actorProcesses_.push_back(made.process());
    processes_.push_back(std::move(user));
    made.start();
    return made;
}

// The handle is not closed here, so the claim lasts until the process ends, by itself after
// untilMs of sleep or by a kill, since chaos may choose the squatter too.
void Machine::claimSquatter(std::uint64_t untilMs) {
    const int process = world_.addProcess("squatter");
    actorProcesses_.push_back(process);
    world_.addThread(process, [this, process, untilMs]() {
        const std::wstring name = yarv::targets::rotationClaimName(kLogName);
        const HANDLE claim = objects_.createEvent(process, name.c_str());
        world_.note(claim != nullptr ? "the claim is squatted" : "the squatter found the claim taken");
        world_.sleepMs(untilMs);
    });
}

void Machine::prefillLog(std::int64_t bytes, std::size_t recordChars) {
    std::wstring text(1, L'\xFEFF');
    // The size is checked before each record, so the log ends with a whole line and may pass
    // `bytes` by up to one record. With the default of 16384, the length asked for is 8192 to
    // 24575 characters.
    for (std::uint64_t n = 1; static_cast<std::int64_t>(text.size() * 2) < bytes; ++n) {
        const Ledger::RecordId id{"pre", n};
        text += Ledger::lineOf(id, recordChars / 2 + world_.below(recordChars)) + L"\r\n";
        ledger_.written(id);
    }
    files_.setContents(logPath(), utf16Bytes(text));
}

std::wstring Machine::pendingBackup(std::int64_t bytes, std::int64_t secondsAgo) {
    const auto& log = files_.contents(logPath());
    // Rounded down to an even size, so that no UTF-16 unit is split; the loop below then steps
    // back a unit at a time to the last CR LF.
    std::size_t size = std::min<std::size_t>(log.size(), static_cast<std::size_t>(bytes)) & ~std::size_t{1};
    // At the end of a line, as a rotation leaves it.
    while (size >= 4 && !(log[size - 4] == '\r' && log[size - 3] == 0 && log[size - 2] == '\n' && log[size - 1] == 0)) {
        size -= 2;
    }
    std::wstring path = logPath();
    yarv::targets::makeBackupName(
        path, calendarOf(static_cast<std::int64_t>(world_.wallMs()) - secondsAgo * 1000), 1);
    files_.setContents(path, std::vector<unsigned char>(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(size)));
    return path;
}

std::wstring Machine::backupOf(std::int64_t from, std::int64_t to, std::int64_t secondsAgo, unsigned number,
                               bool olderRule) {
    const auto& log = files_.contents(logPath());
    // Only `to` is cut to the log's size; `from` must lie within the log and should be the start
    // of a line.
    const auto end = std::min<std::size_t>(log.size(), static_cast<std::size_t>(to));
    std::vector<unsigned char> bytes(log.begin() + static_cast<std::ptrdiff_t>(from), log.begin() + static_cast<std::ptrdiff_t>(end));
    if (from > 0) {
        // Each insert goes to the front, so the second byte of the mark goes in first.
        bytes.insert(bytes.begin(), trelm::kUtf16LeMark[1]);
        bytes.insert(bytes.begin(), trelm::kUtf16LeMark[0]);
    }
    std::wstring path = logPath();
    yarv::targets::makeBackupName(
        path, calendarOf(static_cast<std::int64_t>(world_.wallMs()) - secondsAgo * 1000), number);
    files_.setContents(path, bytes);
    if (olderRule) {
        ledger_.olderRuleBackup(path);
        olderRuleNames_.insert(path);
    }
    return path;
}

void Machine::datedAhead(unsigned count, std::int64_t secondsAhead) {
    for (unsigned i = 0; i < count; ++i) {
        std::wstring path = logPath();
        // One second apart, so that the names differ: 70 files from 3600 s ahead reach 3669 s.
        yarv::targets::makeBackupName(
            path, calendarOf(static_cast<std::int64_t>(world_.wallMs()) + (secondsAhead + i) * 1000), 1);
        std::wstring text(1, L'\xFEFF');
        while (text.size() < 8 * 1024) {
            text += Ledger::userLine(i) + L"\r\n";
        }
        files_.setContents(path, utf16Bytes(text));
    }
}

void Machine::at(std::uint64_t atMs, std::function<void(Machine&)> event) {
    // Runs in the machine's own process, which chaos does not choose from. A time already past
    // gives a sleep of 0.
    world_.addThread(machineProcess_, [this, atMs, event]() {
        world_.sleepMs(atMs > world_.tickMs() ? atMs - world_.tickMs() : 0);
        event(*this);
    });
}

void Machine::chaos(unsigned stalls, unsigned kills, std::uint64_t stallBoundMs) {
    world_.addThread(machineProcess_, [this, stalls, kills, stallBoundMs]() {
        unsigned stallsLeft = stalls;
        unsigned killsLeft = kills;
        while (stallsLeft + killsLeft > 0) {
            world_.sleepMs(20 + world_.below(1500));
            // Collected anew each round, as processes end in between; with none left, the
            // remaining stalls and kills are dropped.
            std::vector<int> alive;
            for (int process : actorProcesses_) {
                if (world_.alive(process)) {
                    alive.push_back(process);
                }
            }
            if (alive.empty()) {
                return;
            }
            const int chosen = alive[static_cast<std::size_t>(world_.below(alive.size()))];
            // Once the stalls are used up every round kills, so the loop comes to its end.
            if (killsLeft > 0 && (stallsLeft == 0 || world_.chance(30))) {
                --killsLeft;
                world_.note("chaos kills " + world_.processName(chosen));
                world_.kill(chosen);
            } else {
                --stallsLeft;
                // The + 1 makes the bound itself possible and lets a bound of 0 give a stall of 0
                // ms.
                const std::uint64_t forMs = world_.below(stallBoundMs + 1);
                world_.note("chaos stalls " + world_.processName(chosen) + " for " + std::to_string(forMs) + " ms");
                world_.stall(chosen, world_.tickMs() + forMs);
            }
        }
    });
}

bool Machine::run(std::uint64_t maxSteps) {
    const bool ended = world_.run(maxSteps, [this]() { invariants_.afterStep(); });
    // Has to come before the findings are read, since it is told whether the world ended within
    // maxSteps; run itself returns only whether there are findings.
    invariants_.atEnd(ended);
    return invariants_.findings().empty();
}

}  // namespace sim
