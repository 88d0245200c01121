/*
 * Tells apart the processes that used the same pid one after another, and numbers them from 1.
 * instanceOf() takes the records one by one and has to see them in log order, because it starts a
 * new instance from what earlier records showed: the pid turned up as a thread id elsewhere, or a
 * banner names another version. Along the way it feeds noteVersion(), which collects the processes
 * seen for each version. reused() then lists the pids that had more than one instance.
 */
#include "records/ProcessInstances.h"

#include "ReaderConstants.h"
#include "TerminalText.h"

#include <algorithm>

namespace trelm {
namespace {

// An id of up to seven bytes and its length in one number, so that the ids
// of each record are told apart by one compare (0 for a longer or empty one).
std::uint64_t packId(std::string_view id) {
    if (id.empty() || id.size() > 7) {
        return 0;
    }
    // The length takes the top byte, which leaves room for seven bytes of id, and keeps the result
    // from being 0 for an id that fits. "12" packs to 0x0200000000003231.
    std::uint64_t packed = static_cast<std::uint64_t>(id.size()) << 56;
    for (std::size_t i = 0; i < id.size(); ++i) {
        packed |= static_cast<std::uint64_t>(static_cast<unsigned char>(id[i])) << (8 * i);
    }
    return packed;
}

}  // namespace

std::string_view bannerVersion(std::string_view message) {
    constexpr std::string_view kStart = kBuildVersionStart;
    // A message that ends right after the start text carries no version and gives an empty view,
    // as does one that is no banner.
    if (message.size() <= kStart.size() || message[0] != kStart[0] || message.substr(0, kStart.size()) != kStart) {
        return std::string_view();
    }
    const std::string_view version = message.substr(kStart.size());
    // The view points into the message and lasts no longer than it does.
    return version.substr(0, cutAtCharacter(version, kVersionBytes));
}

std::string instanceLabel(std::string_view pid, unsigned instance) {
    std::string label(pid);
    if (instance > 1) {
        label.append("#").append(std::to_string(instance));
    }
    return label;
}

std::pair<const std::string, ProcessInstances::Version>* ProcessInstances::noteVersion(const std::string& pid,
                                                                                      unsigned instance,
                                                                                      std::string_view version) {
    auto found = versions_.find(std::string(version));
    if (found == versions_.end()) {
        // Past the bound a new version is not recorded at all, while banners of known versions are
        // still counted.
        if (versions_.size() >= kVersionLimit) {
            return nullptr;
        }
        found = versions_.emplace(std::string(version), Version{}).first;
    }
    Version& seen = found->second;
    ++seen.banners;
    const std::string label = instanceLabel(pid, instance);
    if (std::find(seen.processes.begin(), seen.processes.end(), label) == seen.processes.end()) {
        if (seen.processes.size() < kVersionProcessLimit) {
            seen.processes.push_back(label);
        } else {
            seen.moreProcesses = true;
        }
    }
    // instanceOf() keeps this pointer in the process, so entries of versions_ must neither move
    // nor be erased while processes are followed.
    return &*found;
}

ProcessInstances::Machine& ProcessInstances::machineNamed(std::string_view name) {
    // A run of records from one machine is settled by this one compare.
    if (lastMachine_ != nullptr && lastMachine_->name == name) {
        return *lastMachine_;
    }
    for (auto& machine : machines_) {
        if (machine->name == name) {
            lastMachine_ = machine.get();
            return *machine;
        }
    }
    // Each machine has its own allocation, so lastMachine_ stays good when machines_ grows.
    machines_.push_back(std::make_unique<Machine>());
    machines_.back()->name = std::string(name);
    lastMachine_ = machines_.back().get();
    return *lastMachine_;
}

unsigned ProcessInstances::instanceOf(const LogRecord& record, std::string_view machineName) {
    // Unless severalMachines_ is set, all records share one machine with an empty name, and the
    // name is then left out of the labels.
    Machine& machine = machineNamed(severalMachines_ ? machineName : std::string_view());
    auto& byPid = machine.byPid;
    const std::string_view whole = record.fields[kContext1];
    const std::string_view pid = whole.substr(0, cutAtCharacter(whole, kKindPidBytes));
    const std::string_view thread = record.fields[kThreadId];
    const std::string_view version = bannerVersion(record.fields[kMessage]);
    const LogTime time = record.time;
    Process* process = nullptr;
    const std::uint64_t packed = packId(pid);
    for (const auto& recent : machine.recent) {
        // Ids too long to pack have 0 and are compared as text. A slot not used yet has no process
        // and is passed over.
        if (recent.process != nullptr && (packed != 0 ? recent.packed == packed : recent.pid == pid)) {
            process = recent.process;
            break;
        }
    }
    if (process == nullptr) {
        key_.assign(pid.data(), pid.size());
        auto found = byPid.find(key_);
        if (found == byPid.end()) {
            // The bound counts pids over all machines together. Such a record leaves no trace
            // here: its span, its threads and its banner's version go unrecorded.
            if (pids_ >= kInstancePidLimit) {
                return 1;  // past the bound every further id is one process
            }
            ++pids_;
            found = byPid.emplace(key_, Process{}).first;
            // The span starts with no records; this record is counted into it further down, like
            // those that follow.
            found->second.spans.push_back(Span{1, time, time, 0, std::string(version)});
            found->second.version = std::string(version);
        }
        process = &found->second;
        // Slots are overwritten in turn, whichever was used last. Each points into byPid, so its
        // entries must stay where they are.
        Recent& slot = machine.recent[machine.nextRecent];
        machine.nextRecent = (machine.nextRecent + 1) % kRecentProcesses;
        slot.pid.assign(pid.data(), pid.size());
        slot.packed = packed;
        slot.process = process;
    }
    // A thread id that is another known pid: that process had ended.
    const std::string_view id = thread.substr(0, cutAtCharacter(thread, kKindPidBytes));
    auto& threads = process->threads;
    // Most records are of the thread before: looked at once.
    const std::uint64_t packedThread = packId(id);
    const bool sameThread = packedThread != 0 && packedThread == process->lastThread;
    process->lastThread = packedThread;
    // Only a thread id new to this process is looked up among the pids. If pid 900 first logs from
    // thread 812 and 812 is a known pid, that process is marked as ended, and the next record of
    // pid 812 begins its instance 2.
    if (!sameThread && id != pid && std::find(threads.begin(), threads.end(), id) == threads.end()) {
        key_.assign(id.data(), id.size());
        const auto owner = byPid.find(key_);
        if (owner != byPid.end() && &owner->second != process) {
            owner->second.ended = true;
        }
        if (threads.size() >= kInstanceThreadsKept) {
            // The oldest id goes; should it turn up again, it counts as new and is looked up once
            // more.
            threads.erase(threads.begin());
        }
        threads.emplace_back(id);
    }
    // A banner repeating the known version is no sign of a new process, and neither is the first
    // banner after records without one.
    const bool otherVersion = !version.empty() && !process->version.empty() && version != process->version;
    // A process made just above has an empty span that already belongs to this record, so it must
    // not get a second one.
    if (process->spans.back().records != 0 && (process->ended || otherVersion)) {
        ++process->number;
        // The oldest span is dropped but numbering goes on, so a span's place in the list is not
        // its instance number.
        if (process->spans.size() >= kInstanceSpanLimit) {
            process->spans.erase(process->spans.begin());
        }
        process->spans.push_back(Span{process->number, time, time, 0, std::string(version)});
        // Taken over even when empty: after a restart known from a thread id the old version no
        // longer holds, and the next banner fills it in below instead of starting one more
        // instance.
        process->version = std::string(version);
        // The threads of the instance before say nothing about this one, so the list starts again
        // with the current thread.
        process->threads.assign(1, std::string(id));
    }
    // The mark is used up by this record; left set, it would make every further record an instance
    // of its own.
    process->ended = false;
    Span& span = process->spans.back();
    ++span.records;
    // Both ends are compared, as a record may carry an earlier time than the one before it.
    span.first = std::min(span.first, time);
    span.last = std::max(span.last, time);
    if (!version.empty()) {
        if (process->version.empty()) {
            process->version = std::string(version);
            span.version = process->version;
        }
        if (process->noted != nullptr && process->notedInstance == process->number &&
            process->noted->first == version) {
            // Its label is listed already (or was left out of a full list).
            ++process->noted->second.banners;
        } else {
            // When the version list is full this gives null, and the next banner of the process
            // tries again.
            process->noted = noteVersion(
                machine.name.empty() ? std::string(pid) : machine.name + "/" + std::string(pid), process->number,
                version);
            process->notedInstance = process->number;
        }
    }
    return process->number;
}

std::vector<std::pair<std::string, std::vector<ProcessInstances::Span>>> ProcessInstances::reused() const {
    std::vector<std::pair<std::string, std::vector<Span>>> reused;
    for (const auto& machine : machines_) {
        for (const auto& [pid, process] : machine->byPid) {
            if (process.number > 1) {
                reused.emplace_back(machine->name.empty() ? pid : machine->name + "/" + pid, process.spans);
            }
        }
    }
    // The list is never empty here, as a span is dropped only when another is added at once. Pids
    // are ordered by the start of their oldest span still kept; equal starts come in no fixed
    // order.
    std::sort(reused.begin(), reused.end(),
              [](const auto& a, const auto& b) { return a.second.front().first < b.second.front().first; });
    return reused;
}

}  // namespace trelm
