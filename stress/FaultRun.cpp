// The log where it cannot be written: a read-only temporary folder, a
// read-only log, a log path that is a folder, a full volume. The exports must
// answer as described, without a crash or a hang, and nothing may be
// truncated without a complete backup.
#include "ChildGroup.h"
#include "LogAudit.h"
#include "LogFiller.h"
#include "NumberedRecords.h"
#include "Runs.h"
#include "StressConstants.h"
#include "StressReport.h"

#include "ChildProcess.h"
#include "FileContents.h"
#include "ScopedEnvironment.h"
#include "ScopedTempFolder.h"

#include "platform/UniqueHandle.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace stress {
namespace {

using testing_support::Bytes;
using testing_support::ChildProcess;
using testing_support::NamedEvent;

constexpr unsigned kPlainCalls = 25;
// The full volume: the log starts this far past the limit (so that its
// rotation meets the full disk), and the volume keeps this much free beside it.
constexpr long long kPastLimitBytes = 64 * 1024;
constexpr long long kFreeBytes = 512 * 1024;
// Writers that fill it: this many processes of one thread, a millisecond's
// pause every few records, for this long before room is made again, and
// after it until a while after the first backup, this long at most.
constexpr unsigned kFullVolumeWriters = 2;
constexpr unsigned kFullVolumeLetters = 1500;
constexpr unsigned kFullVolumePace = 4;
constexpr unsigned long kFullVolumeFullMs = 2500;
constexpr unsigned long kFullVolumeRecoveryMs = 5000;
constexpr double kFullVolumeAfterBackupMs = 1500;
constexpr std::size_t kBlockBytes = 1024 * 1024;
constexpr wchar_t kProbeName[] = L"probe.tmp";
constexpr wchar_t kNowhere[] = L"C:\\nowhere";

std::wstring withSlash(std::wstring folder) {
    if (!folder.empty() && folder.back() != L'\\') {
        folder += L'\\';
    }
    return folder;
}

// Runs the real DLL in a child with `folder` as its temporary folder and no
// broker installed. True when the child ended by itself and every export
// answered as described.
bool callsAnswer(const std::wstring& folder, unsigned calls, std::string& detail) {
    testing_support::ScopedTempVariables temp(folder);
    testing_support::ScopedVariable noBroker(L"CommonProgramFiles(x86)", kNowhere);
    testing_support::ScopedVariable noNativeBroker(L"CommonProgramFiles", kNowhere);
    ChildProcess caller(kSelf, {L"call-plain", L"--calls", std::to_wstring(calls)});
    const long code = caller.wait(kChildRunWaitMs);
    if (code != 0) {
        caller.kill();
        detail = code == -1 ? "hung" : code == kChildWrongResults ? "wrong results" : "ended with " + std::to_string(code);
    }
    return code == 0;
}

bool canCreateIn(const std::wstring& folder) {
    platform::UniqueHandle probe(::CreateFileW((folder + kProbeName).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.valid()) {
        return false;
    }
    probe.reset();
    ::DeleteFileW((folder + kProbeName).c_str());
    return true;
}

bool canWrite(const std::wstring& path) {
    platform::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.valid();
}

// A folder of its own below the base temporary folder.
std::wstring freshFolder(const wchar_t* role) {
    wchar_t base[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, base);
    const std::wstring folder = std::wstring(base, length) + testing_support::uniqueName(role) + L"\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

void readOnlyFolder(StressReport& report, const std::wstring& given) {
    const char* name = "read-only temporary folder";
    std::wstring folder = withSlash(given);
    bool ours = false;
    if (folder.empty()) {
        folder = freshFolder(L"halvex-stress-ro");
        ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_READONLY);
        ours = true;
    }
    if (canCreateIn(folder)) {
        report.skipped(name, "files can still be created there (the read-only mark binds no administrator); "
                             "give --read-only-folder");
    } else {
        std::string detail;
        report.check(std::string(name) + ": the exports answer, no crash, no hang", callsAnswer(folder, kPlainCalls, detail),
                     detail);
        report.check(std::string(name) + ": no log appeared", !testing_support::fileExists(folder + kLogName));
    }
    if (ours) {
        ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
        testing_support::removeTree(folder);
    }
}

void readOnlyLog(StressReport& report, const std::wstring& given) {
    const char* name = "read-only log";
    std::wstring folder = withSlash(given);
    bool ours = false;
    if (folder.empty()) {
        folder = freshFolder(L"halvex-stress-rolog");
        appendFillerRecords(folder + kLogName, 4096);
        ::SetFileAttributesW((folder + kLogName).c_str(), FILE_ATTRIBUTE_READONLY);
        ours = true;
    }
    if (!testing_support::fileExists(folder + kLogName) || canWrite(folder + kLogName)) {
        report.skipped(name, "the log can still be written (the read-only mark binds no administrator); "
                             "give --read-only-log-folder");
    } else {
        const Bytes before = testing_support::readBytes(folder + kLogName);
        std::string detail;
        report.check(std::string(name) + ": the exports answer, no crash, no hang", callsAnswer(folder, kPlainCalls, detail),
                     detail);
        // No process could write it: it is kept whole under its dated name, and a new log is begun that says so.
        const std::vector<std::wstring> backups = backupNames(folder, kLogName);
        const bool keptWhole = backups.size() == 1 && testing_support::readBytes(folder + backups[0]) == before;
        report.check(std::string(name) + ": kept whole, as it was, under one backup's name, and no copy", keptWhole &&
                     !testing_support::fileExists(folder + kLogName + kRotationCopySuffix));
        const std::vector<std::wstring> lines = testing_support::logLines(folder + kLogName);
        report.check(std::string(name) + ": a new log, whose first record says where the old one went",
                     canWrite(folder + kLogName) && !lines.empty() && keptWhole &&
                         lines.front().find(backups[0]) != std::wstring::npos);
        for (const std::wstring& backup : backups) {
            ::SetFileAttributesW((folder + backup).c_str(), FILE_ATTRIBUTE_NORMAL);
        }
    }
    if (ours) {
        ::SetFileAttributesW((folder + kLogName).c_str(), FILE_ATTRIBUTE_NORMAL);
        testing_support::removeTree(folder);
    }
}

void logPathIsAFolder(StressReport& report) {
    const std::string name = "log path is a folder";
    testing_support::ScopedTempFolder temp;
    const std::wstring inside = temp.file(kLogName) + L"\\inside.txt";
    ::CreateDirectoryW(temp.file(kLogName).c_str(), nullptr);
    const Bytes kept = {'k', 'e', 'p', 't'};
    testing_support::writeBytes(inside, kept);
    std::string detail;
    report.check(name + ": the exports answer, no crash, no hang", callsAnswer(temp.path(), kPlainCalls, detail), detail);
    const DWORD attributes = ::GetFileAttributesW(temp.file(kLogName).c_str());
    report.check(name + ": the folder and what it holds are untouched",
                 attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                     testing_support::readBytes(inside) == kept);
}

// Fills the volume up to `keepFree` bytes with a file of its own; returns its path.
std::wstring fillVolume(const std::wstring& folder, long long keepFree) {
    const std::wstring path = folder + L"filler.bin";
    platform::UniqueHandle file(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    const std::vector<unsigned char> block(kBlockBytes, 0x5A);
    ULARGE_INTEGER free{};
    while (file.valid() && ::GetDiskFreeSpaceExW(folder.c_str(), &free, nullptr, nullptr) &&
           static_cast<long long>(free.QuadPart) > keepFree) {
        const auto chunk = static_cast<DWORD>(
            std::min<long long>(static_cast<long long>(kBlockBytes), static_cast<long long>(free.QuadPart) - keepFree));
        DWORD written = 0;
        if (!::WriteFile(file.get(), block.data(), chunk, &written, nullptr) || written == 0) {
            break;
        }
    }
    return path;
}

// The messages of our own notices that count dropped records, summed by kind.
struct DropNotices {
    unsigned long long diskFull = 0;
    unsigned diskFullNotices = 0;
    unsigned busyNotices = 0;
};

void countDropNotice(const std::wstring& message, DropNotices& notices) {
    static const std::wstring diskFull = L" records of this process could not be written: the disk was full.";
    if (message.size() > diskFull.size() && message.compare(message.size() - diskFull.size(), diskFull.size(), diskFull) == 0) {
        notices.diskFull += std::wcstoull(message.c_str(), nullptr, 10);
        ++notices.diskFullNotices;
    } else if (message.rfind(L"The log file was busy: ", 0) == 0) {
        ++notices.busyNotices;
    }
}

// Writers at a steady pace fill the volume, then room is made again: every
// record they could not keep is said with its reason once writing works
// again, and the first rotation after that makes its backup.
void fullVolume(StressReport& report, const std::wstring& given) {
    const std::string name = "full volume";
    if (given.empty()) {
        report.skipped(name, "no small volume on this machine; give --small-volume (scripts/stress mounts one as root)");
        return;
    }
    const std::wstring folder = withSlash(given) + testing_support::uniqueName(L"full") + L"\\";
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring log = folder + kLogName;
    appendFillerRecords(log, kRotationSizeBytes + kPastLimitBytes);
    const Bytes before = testing_support::readBytes(log);
    const std::wstring filler = fillVolume(folder, kFreeBytes);

    // The writers' temporary folder is the small volume's.
    const testing_support::ScopedTempFolder outputs;  // not on the full volume
    const testing_support::ScopedTempVariables writersTemp(folder);
    ChildGroup group(outputs.path());
    NamedEvent stop(testing_support::uniqueName(L"halvex-stress-stop"));
    for (unsigned p = 0; p < kFullVolumeWriters; ++p) {
        group.start(L"write-records", {L"--tag", L"full" + std::to_wstring(p), L"--threads", L"1", L"--records",
                                       kEndless, L"--letters", std::to_wstring(kFullVolumeLetters), L"--pace",
                                       std::to_wstring(kFullVolumePace), L"--stop", stop.name(), L"--log", kLogName});
    }
    std::string detail;
    bool started = group.allReady();
    group.go();
    ::Sleep(kFullVolumeFullMs);
    const long long sizeWhenFull = testing_support::fileSize(log);
    ::DeleteFileW(filler.c_str());
    const auto freed = std::chrono::steady_clock::now();
    double backupAfterMs = -1;
    // Until a while after the first backup: long enough for what was held
    // back to be written, short of filling the room again.
    while (std::chrono::steady_clock::now() - freed < std::chrono::milliseconds(kFullVolumeRecoveryMs) &&
           (backupAfterMs < 0 || std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - freed)
                                         .count() < backupAfterMs + kFullVolumeAfterBackupMs)) {
        if (backupAfterMs < 0 && !backupNames(folder, kLogName).empty()) {
            backupAfterMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - freed).count();
        }
        ::Sleep(10);
    }
    stop.set();
    const bool ended = group.waitAll(detail);

    SequenceTally tally;
    DropNotices notices;
    const auto files = auditLogSet(folder, kLogName, [&](std::size_t, const std::wstring&, const RecordFields* f) {
        std::wstring tag;
        unsigned n = 0;
        if (f == nullptr) {
            return;
        }
        if (parseNumberedMessage(f->message, tag, n)) {
            tally.see(tag, n);
        } else {
            countDropNotice(f->message, notices);
        }
    });
    unsigned long long written = 0;
    unsigned long long missing = 0;
    unsigned long long repeated = 0;
    for (const auto& [tag, count] : group.writtenCounts()) {
        const auto writer = tally.result(tag, count);
        written += count;
        missing += writer.missing;
        repeated += writer.repeated;
    }
    const Bytes after = testing_support::readBytes(log);
    const LogSetSummary summary = summarize(files);
    const bool prefixKept = after.size() >= before.size() && std::equal(before.begin(), before.end(), after.begin());
    std::string fileList;
    for (const auto& file : files) {
        fileList += (fileList.empty() ? "" : "; ") + testing_support::toUtf8(file.name) + " " + numberText(file.bytes) +
                    (file.whole() ? "" : " (not whole)");
    }
    char backupMs[32];
    std::snprintf(backupMs, sizeof backupMs, "%.0f", backupAfterMs);
    report.figure(name + ": log bytes before, when full", numberText(before.size()) + ", " + numberText(sizeWhenFull));
    report.figure(name + ": files", fileList);
    report.figure(name + ": records written, missing, repeated, said dropped for a full disk",
                  numberText(written) + ", " + numberText(missing) + ", " + numberText(repeated) + ", " +
                      numberText(notices.diskFull));
    report.figure(name + ": first backup after room was made, ms", backupMs);
    report.check(name + ": the writers ran and ended", started && ended, detail);
    // The writers met a volume without room for the log's copy: they held
    // their records back (said as lost to the full disk) rather than take
    // the room the copy needs, and the log grew by no more than that room.
    report.check(name + ": the writers met the full volume and left the copy its room",
                 sizeWhenFull < static_cast<long long>(before.size() + kFreeBytes) &&
                     sizeWhenFull >= static_cast<long long>(before.size()) && notices.diskFull > 0);
    report.check(name + ": nothing truncated without a complete backup",
                 prefixKept || (summary.backups > 0 && summary.partialBackups == 0));
    report.check(name + ": a backup once room was made", summary.backups > 0 && backupAfterMs >= 0);
    report.check(name + ": no partial backup and no copy left",
                 summary.partialBackups == 0 && !testing_support::fileExists(folder + kLogName + kRotationCopySuffix));
    report.check(name + ": every line of the log is a whole record", summary.badLines == 0,
                 numberText(summary.badLines) + " bad; " + testing_support::toUtf8(summary.firstBadLine));
    report.check(name + ": every record not written is said, with the full disk as its reason",
                 missing == notices.diskFull && repeated == 0 && notices.busyNotices == 0,
                 numberText(missing) + " missing, " + numberText(notices.diskFull) + " said in " +
                     numberText(notices.diskFullNotices) + " notices, " + numberText(notices.busyNotices) +
                     " said busy");
    testing_support::removeTree(folder);
}

}  // namespace

int faultRun(const StressOptions& options) {
    StressReport report("faults");
    readOnlyFolder(report, options.text(L"read-only-folder"));
    readOnlyLog(report, options.text(L"read-only-log-folder"));
    logPathIsAFolder(report);
    fullVolume(report, options.text(L"small-volume"));
    report.print();
    return report.passed() ? 0 : 1;
}

}  // namespace stress
