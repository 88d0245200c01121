#include "actors/OlderRuleWriter.h"

#include "logging/targets/BackupFiles.h"
#include "logging/targets/LogTargetConstants.h"
#include "platform/TextConversion.h"

namespace sim {

namespace {

constexpr wchar_t kLogName[] = L"Trelm.log";
constexpr DWORD kOlderRuleWaitMs = 5;
constexpr DWORD kOlderRuleInitializeWaitMs = 200;
constexpr DWORD kOlderRuleBlockBytes = 4096;
constexpr wchar_t kLineEnd[] = L"\r\n";
// A kill this recent may have taken a backup's hold with it.
constexpr std::uint64_t kKilledHoldWindowMs = 2500;

}  // namespace

OlderRuleWriter::OlderRuleWriter(World& world, SimClock& clock, SimFileSystem& files, SimObjects& objects,
                                 Ledger& ledger, std::set<std::wstring>& madeNames, const std::wstring& folder,
                                 const std::string& name, const Plan& plan)
    : SimProcess(world, clock, files, objects, name),
      clock_(clock),
      ledger_(ledger),
      madeNames_(madeNames),
      fs_(files),
      logPath_(folder + kLogName),
      plan_(plan) {}

void OlderRuleWriter::start() {
    world_.addThread(process_, [this]() { run(); });
}

void OlderRuleWriter::openLog() {
    log_.reset(files_, files_.createFile(logPath_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL));
}

bool OlderRuleWriter::copyTo(const std::wstring& backup) {
    platform::FileHandle source(files_, files_.createFile(logPath_.c_str(), GENERIC_READ | GENERIC_WRITE,
                                                          FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                                          FILE_ATTRIBUTE_NORMAL));
    platform::FileHandle destination(
        files_, files_.createFile(backup.c_str(), GENERIC_WRITE, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL));
    if (!destination.valid()) {
        return false;
    }
    const bool overAnother = ::GetLastError() == ERROR_ALREADY_EXISTS;
    // A backup of ours that its writer could not hold through its second:
    // the process was killed (a hold goes with its holder). Lost to the
    // kill and the older rule together, which no rotation can prevent.
    if (overAnother && world_.lastKillMs() != 0 &&
        world_.tickMs() - world_.lastKillMs() < kKilledHoldWindowMs) {
        world_.note("older rule copies over a backup whose holder was killed");
        for (const auto& id : Ledger::recordsIn(fs_.contents(backup))) {
            ledger_.tampered(id);
        }
        ledger_.olderRuleBackupCutShort(backup);
    }
    madeNames_.insert(backup);
    ledger_.olderRuleBackup(backup);
    world_.note("older rule copies into " + platform::wideToUtf8(backup));
    // Cut short until it is done: a kill may end the copy inside a line, and
    // a block a full disk took only part of leaves a gap it does not see;
    // one written over another file leaves what was past its end.
    ledger_.olderRuleBackupCutShort(backup);
    char block[kOlderRuleBlockBytes];
    DWORD read = 0;
    bool whole = true;
    do {
        if (!files_.readFile(source.get(), block, sizeof block, &read)) {
            return false;
        }
        DWORD written = 0;
        whole = files_.writeFile(destination.get(), block, read, &written) && written == read && whole;
    } while (read == sizeof block);
    if (whole && !overAnother) {
        ledger_.olderRuleBackupWhole(backup);
    }
    if (!whole) {
        // The older rule does not look at its writes: on a full disk it
        // empties a log its backup does not hold. Its loss, not ours.
        world_.note("older rule's copy was cut short by a full disk");
        for (const auto& id : Ledger::recordsIn(fs_.contents(logPath_))) {
            ledger_.tampered(id);
        }
    }
    return true;
}

void OlderRuleWriter::checkSizeAndRotate() {
    platform::FileHandle probe(files_, files_.createFile(logPath_.c_str(), GENERIC_READ,
                                                         FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                                         FILE_ATTRIBUTE_NORMAL));
    std::int64_t size = 0;
    if (!probe.valid() || !files_.fileSize(probe.get(), &size)) {
        return;
    }
    probe.reset();
    if (size < yarv::targets::kRotationSizeBytes) {
        return;
    }
    std::wstring backup = logPath_;
    if (!yarv::targets::makeBackupName(backup, clock_) || madeNames_.count(backup) != 0) {
        return;  // this second has an older-rule backup already
    }
    log_.reset();
    if (copyTo(backup)) {
        platform::FileHandle emptied(files_, files_.createFile(logPath_.c_str(), GENERIC_WRITE,
                                                               FILE_SHARE_READ | FILE_SHARE_WRITE, TRUNCATE_EXISTING,
                                                               FILE_ATTRIBUTE_NORMAL));
        world_.note("older rule emptied the log");
    }
    openLog();
}

void OlderRuleWriter::run() {
    world_.sleepMs(plan_.startMs);
    mutex_.reset(objects_, objects_.createMutex(kLogName));
    if (!mutex_.valid()) {
        return;
    }
    DWORD waited = waiter_.wait(mutex_.get(), kOlderRuleInitializeWaitMs);
    openLog();
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        checkSizeAndRotate();
        objects_.releaseMutex(mutex_.get());
    }
    for (unsigned n = 1; n <= plan_.records; ++n) {
        waited = waiter_.wait(mutex_.get(), kOlderRuleWaitMs);
        if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
            continue;  // dropped, as the older rule drops it
        }
        if (n % plan_.recordsPerCheck == 0) {
            checkSizeAndRotate();
        }
        const Ledger::RecordId id{name(), n};
        const std::wstring line = Ledger::lineOf(id, plan_.recordChars / 2 + world_.below(plan_.recordChars));
        DWORD written = 0;
        DWORD endWritten = 0;
        const auto lineBytes = static_cast<DWORD>(line.size() * sizeof(wchar_t));
        if (log_.valid() && files_.setFilePointer(log_.get(), 0, nullptr, FILE_END) &&
            files_.writeFile(log_.get(), line.data(), lineBytes, &written) && written == lineBytes &&
            files_.writeFile(log_.get(), kLineEnd, 4, &endWritten) && endWritten == 4) {
            ledger_.written(id);
        } else if (written != 0 && written != lineBytes) {
            ledger_.olderRuleTornLine(line.substr(0, written / sizeof(wchar_t)));
        }
        objects_.releaseMutex(mutex_.get());
        if (plan_.pauseBoundMs != 0) {
            world_.sleepMs(world_.below(plan_.pauseBoundMs + 1));
        }
    }
}

}  // namespace sim
