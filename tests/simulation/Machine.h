#pragma once

#include "actors/Neighbours.h"
#include "actors/OlderRuleWriter.h"
#include "actors/OurHost.h"
#include "check/Invariants.h"
#include "check/Ledger.h"
#include "fs/SimFileSystem.h"
#include "kernel/SimClock.h"
#include "kernel/SimObjects.h"
#include "kernel/World.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace sim {

// One user's machine for one schedule: the world, its clock, volume and
// named objects, the ledger of records, and the processes on it.
class Machine final : ProcessFiles::Watch {
public:
    struct Settings {
        DeleteMode deleteMode = DeleteMode::Classic;
        bool liveListingSizes = false;  // Wine's listings instead of NTFS's
        std::uint64_t capacityBytes = 4ULL * 1024 * 1024 * 1024;
    };
    Machine(std::uint64_t seed, const Settings& settings);
    ~Machine() override;

    // The log's folder, the temporary folder of every process here.
    const std::wstring& folder() const { return folder_; }
    std::wstring logPath() const;

    OurHost& host(const std::string& name, const OurHost::Plan& plan);
    OlderRuleWriter& olderRule(const std::string& name, const OlderRuleWriter::Plan& plan);
    HoldingReader& reader(const std::string& name, const HoldingReader::Plan& plan);
    Indexer& indexer(const std::string& name, const Indexer::Plan& plan);
    User& user(const std::string& name, const User::Plan& plan);
    // A process that holds the rotation's claim and never lets it go (a hung host).
    void claimSquatter(std::uint64_t untilMs);

    // The log as a host left it: `bytes` of records of writer "pre".
    void prefillLog(std::int64_t bytes, std::size_t recordChars = 16 * 1024);
    // A backup that is the log's first `bytes`: a rotation copied it and
    // could not empty the log. Named for `secondsAgo` before now.
    std::wstring pendingBackup(std::int64_t bytes, std::int64_t secondsAgo = 1);
    // A backup of the log's bytes [from, to), as a rotation or an older-rule
    // writer left it: with a mark of its own when it does not begin at the
    // log's start, named for `secondsAgo` before now with `number`. One of
    // the older rule is told to the ledger as such.
    std::wstring backupOf(std::int64_t from, std::int64_t to, std::int64_t secondsAgo, unsigned number, bool olderRule);
    // Files under backup names, dated `secondsAhead` on, of foreign content.
    void datedAhead(unsigned count, std::int64_t secondsAhead);
    // A thing the machine does at `atMs` (the disk fills or frees, the clock moves).
    void at(std::uint64_t atMs, std::function<void(Machine&)> event);
    // Stalls and kills at random among the processes, `stalls` and `kills` of them.
    void chaos(unsigned stalls, unsigned kills, std::uint64_t stallBoundMs);

    World& world() { return world_; }
    SimClock& clock() { return clock_; }
    SimFileSystem& files() { return files_; }
    Ledger& ledger() { return ledger_; }
    Invariants& invariants() { return invariants_; }
    SimObjects& objects() { return objects_; }

    // Runs the schedule; the findings are the invariants'.
    bool run(std::uint64_t maxSteps);

private:
    void opened(int process, HANDLE file, const wchar_t* path, DWORD access, DWORD share) override;
    void closed(HANDLE file) override;
    // A whole write of a host of ours to the log: its records reached it.
    void wrote(HANDLE file, const void* buffer, DWORD bytes) override;
    void processEnded(int process);

    World world_;
    SimClock clock_;
    SimFileSystem files_;
    SimObjects objects_;
    Ledger ledger_;
    std::wstring folder_;
    std::vector<int> ours_;
    std::map<int, const OurHost*> hosts_;  // ours_, by process
    Invariants invariants_;
    std::set<std::wstring> olderRuleNames_;
    std::vector<std::unique_ptr<SimProcess>> processes_;
    std::vector<int> actorProcesses_;
    // Our hosts' handles of the log.
    std::set<HANDLE> logHandles_;
    int machineProcess_ = -1;
};

}  // namespace sim
