#include "check/Invariants.h"

#include "logformat/BackupName.h"
#include "logging/targets/LogTargetConstants.h"
#include "platform/TextConversion.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace sim {

namespace {

constexpr wchar_t kLogName[] = L"Trelm.log";
// A folder (as the program sees it: under Wine, Z:\ and the Linux path)
// that receives every file of the volume at the end of a schedule, for a
// failing seed's replay to be read with other tools.
constexpr char kDumpFolderVariable[] = "HALVEX_SIM_DUMP";

void dumpFiles(const std::string& folder,
               const std::vector<std::pair<std::wstring, std::vector<unsigned char>>>& contents) {
    for (const auto& [path, bytes] : contents) {
        std::string name = platform::wideToUtf8(path);
        std::replace_if(name.begin(), name.end(), [](char c) { return c == '\\' || c == ':'; }, '_');
        if (FILE* out = std::fopen((folder + "\\" + name).c_str(), "wb")) {
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
    }
}

}  // namespace

Invariants::Invariants(World& world, SimFileSystem& files, SimObjects& objects, const Ledger& ledger,
                       std::wstring folder, const std::vector<int>& ourProcesses, MakesCalls makesCalls)
    : world_(world),
      files_(files),
      objects_(objects),
      ledger_(ledger),
      folder_(std::move(folder)),
      ours_(ourProcesses),
      makesCalls_(std::move(makesCalls)) {}

void Invariants::say(const std::string& finding) { findings_.push_back(finding); }

bool Invariants::ourRotationCouldRun(std::int64_t logSize) const {
    std::uint64_t free = 0;
    files_.freeSpace(folder_.c_str(), &free);
    if (free < static_cast<std::uint64_t>(logSize) + 2 * yarv::targets::kDiskRoomMarginBytes) {
        return false;  // no room for a copy: the disk is said to be full, and the log waits for room
    }
    // A mapped log cannot be shortened by anyone: it is backed up, and emptied once the view goes.
    for (const ListedFile& file : files_.list(folder_)) {
        if (file.mapped && file.name == kLogName) {
            return false;
        }
    }
    return ourProcessRuns();
}

bool Invariants::ourProcessRuns() const {
    return std::any_of(ours_.begin(), ours_.end(),
                       [this](int process) {
                           return world_.alive(process) && !world_.stalledNow(process) && makesCalls_(process);
                       });
}

void Invariants::afterStep() {
    const std::wstring log = folder_ + kLogName;
    if (files_.exists(log)) {
        const auto size = static_cast<std::int64_t>(files_.contents(log).size());
        peakLog_ = std::max(peakLog_, size);
        if (!saidOdd_ && size % 2 != 0) {
            saidOdd_ = true;
            world_.note("the log holds half a character");
            say("the live log holds half a character (" + std::to_string(size) + " bytes)");
        }
        // The whole look (the volume's room, a mapped log) only past the bound.
        const bool couldRun = size <= kLogSizeBound ? ourProcessRuns() : ourRotationCouldRun(size);
        if (!couldRun) {
            // Past the bound while none of ours could rotate it (a full
            // disk, all of ours stalled): from here it gets the grace.
            wasUnderBound_ = false;
            overSinceMs_ = 0;
            foundSinceMs_ = 0;
            couldRunBefore_ = false;
            return afterStepHolds();
        }
        if (!couldRunBefore_) {
            // One of ours can rotate again (or for the first time): a log
            // others left past the limit meanwhile must be copied whole
            // before it can be emptied, while writers go on; it gets the
            // grace from now, as one found past the bound does, until it
            // is back under the limit.
            couldRunBefore_ = true;
            foundSinceMs_ = size > yarv::targets::kRotationSizeBytes ? world_.tickMs() : 0;
        } else if (size <= yarv::targets::kRotationSizeBytes) {
            foundSinceMs_ = 0;
        }
        if (size <= kLogSizeBound) {
            wasUnderBound_ = wasUnderBound_ || foundSinceMs_ == 0;
            overSinceMs_ = 0;
        } else {
            if (overSinceMs_ == 0) {
                overSinceMs_ = foundSinceMs_ != 0 ? foundSinceMs_ : world_.tickMs();
            }
            // A log that grew past the bound under our watch, or one found
            // past it that we did not bring back within a while.
            if (!saidSize_ && (wasUnderBound_ || world_.tickMs() - overSinceMs_ > kOverBoundGraceMs)) {
                saidSize_ = true;
                std::uint64_t free = 0;
                files_.freeSpace(folder_.c_str(), &free);
                say("the live log reached " + std::to_string(size / 1024 / 1024) +
                    " MiB while a rotation of ours could run (" + std::to_string(free / 1024 / 1024) + " MiB free)");
                world_.note("the log is past its bound");
            }
        }
    }
    afterStepHolds();
}

void Invariants::afterStepHolds() {
    for (const Hold& hold : holds_) {
        if (world_.alive(hold.process) && !world_.stalledNow(hold.process)) {
            checkHold(hold);
        }
    }
}

void Invariants::checkHold(const Hold& hold) {
    const std::uint64_t stalled = world_.stalledMs(hold.process) - hold.stalledMsAtOpen;
    if (!saidHold_ && world_.tickMs() > hold.sinceMs + kHoldBoundMs + stalled) {
        saidHold_ = true;
        say("a backup was held against the older rule by " + world_.processName(hold.process) + " for more than " +
            std::to_string(kHoldBoundMs) + " ms (since " + std::to_string(hold.sinceMs) + " ms)");
    }
}

void Invariants::holdOpened(int process, HANDLE handle, std::uint64_t atMs) {
    holds_.push_back(Hold{process, handle, atMs, world_.stalledMs(process)});
}

void Invariants::holdClosed(HANDLE handle) {
    // Also when nothing ran meanwhile (an idle process: no step to look
    // after), or its process ends: it was held until now.
    for (const Hold& hold : holds_) {
        if (hold.handle == handle) {
            checkHold(hold);
        }
    }
    holds_.erase(std::remove_if(holds_.begin(), holds_.end(), [handle](const Hold& hold) { return hold.handle == handle; }),
                 holds_.end());
}

void Invariants::atEnd(bool ended) {
    if (objects_.mostWorkInOneHold() > kMutexWorkBoundBytes) {
        say("one hold of the mutex by our writer read and wrote " + std::to_string(objects_.mostWorkInOneHold() / 1024) +
            " KiB of the files (bound " + std::to_string(kMutexWorkBoundBytes / 1024) + " KiB)");
    }
    if (!ended) {
        say("the schedule did not end within its steps (a hang?)");
    }
    std::vector<std::pair<std::wstring, std::vector<unsigned char>>> contents;
    std::vector<std::wstring> folders{L"C:\\"};
    while (!folders.empty()) {
        const std::wstring folder = folders.back();
        folders.pop_back();
        for (const ListedFile& file : files_.list(folder)) {
            if (file.folder) {
                folders.push_back(file.path + L"\\");
            } else if (!file.deletePending) {
                contents.emplace_back(file.path, files_.contents(file.path));
            }
        }
    }
    if (const char* dump = std::getenv(kDumpFolderVariable)) {
        dumpFiles(dump, contents);
    }
    for (const Ledger::Finding& finding : ledger_.check(contents)) {
        say(finding.what);
    }
}

}  // namespace sim
