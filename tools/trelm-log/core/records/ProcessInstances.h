#pragma once

#include "logformat/LogRecord.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace trelm {

constexpr std::size_t kRecentProcesses = 8;

// Tells apart the processes that had one process id one after another, from
// what their records show: the log names a process by its id alone, and
// the system gives an id again once its process has ended (Wine within
// seconds). Process and thread ids are unique among the running processes
// and threads together, so a pid is a new process when its id was the
// thread id of another process's record after its own last record (the
// first process had ended by then), or when its banner names another DLL
// version. One process right after another under the same id, with the id
// not used in between and the same version, cannot be told from one.
class ProcessInstances {
public:
    // With `severalMachines`, ids of one machine are not those of another,
    // and the reports name a process "machine/pid".
    explicit ProcessInstances(bool severalMachines = false) : severalMachines_(severalMachines) {}

    bool severalMachines() const { return severalMachines_; }

    // The instance (1 for the first process of that id, then 2, ...) of the
    // record's process.
    unsigned instanceOf(const LogRecord& record, std::string_view machine = std::string_view());

    // Process ids that were more than one process, with each instance's span and records.
    struct Span {
        unsigned instance = 1;
        LogTime first = 0;
        LogTime last = 0;
        std::uint64_t records = 0;
        std::string version;
    };
    std::vector<std::pair<std::string, std::vector<Span>>> reused() const;

    // The DLL versions the banners name, with their records and processes (pid#instance).
    struct Version {
        std::uint64_t banners = 0;
        std::vector<std::string> processes;  // up to kVersionProcessLimit
        bool moreProcesses = false;
    };
    const std::map<std::string, Version>& versions() const { return versions_; }

private:
    struct Process {
        std::vector<Span> spans;  // the instances so far (at most kInstanceSpanLimit kept)
        unsigned number = 1;
        std::string version;
        bool ended = false;  // its id was another process's thread's since its last record
        // Its threads already looked at (the latest few): while a thread
        // lives, no process has its id, so it is looked at once.
        std::vector<std::string> threads;
        std::uint64_t lastThread = 0;  // packId() of the thread of its last record, or 0
        // The version its last banner was counted under, and of which
        // instance: a banner of the same again is only counted.
        std::pair<const std::string, Version>* noted = nullptr;
        unsigned notedInstance = 0;
    };
    // Counts a banner of a process; the version it is counted under, null when none is kept.
    std::pair<const std::string, Version>* noteVersion(const std::string& pid, unsigned instance,
                                                       std::string_view version);

    // The processes of the last few records: records of a handful of
    // processes interleave, and a lookup by hash costs more than a compare.
    struct Recent {
        std::string pid;
        std::uint64_t packed = 0;  // the pid as packId() packs it, or 0
        Process* process = nullptr;
    };
    // One machine's processes: the ids of one are not those of another.
    struct Machine {
        std::string name;
        std::unordered_map<std::string, Process> byPid;
        std::array<Recent, kRecentProcesses> recent{};
        std::size_t nextRecent = 0;
    };
    Machine& machineNamed(std::string_view name);

    bool severalMachines_;
    std::vector<std::unique_ptr<Machine>> machines_;
    Machine* lastMachine_ = nullptr;  // of the last record
    std::size_t pids_ = 0;            // of all machines
    std::string key_;  // reused for every lookup
    std::map<std::string, Version> versions_;
};

// The version a "Build Version - ..." banner names, or empty.
std::string_view bannerVersion(std::string_view message);

// "32", or "32#2" for the second process with id 32.
std::string instanceLabel(std::string_view pid, unsigned instance);

}  // namespace trelm
