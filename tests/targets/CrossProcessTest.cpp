#include "logformat/BackupName.h"
#include "logging/targets/BackupFiles.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/RotationNames.h"
#include "LoadedLibrary.h"
#include "LogFileFixture.h"
#include "OlderRuleRotation.h"
#include "PeerRecords.h"
#include "PinnedValues.h"
#include "platform/TextConversion.h"

#include <windows.h>

#include <algorithm>
#include <map>

namespace {

using testing_support::ChildProcess;
using testing_support::NamedEvent;

using CrossProcessTest = LogFileTest;

TEST_F(CrossProcessTest, TwoWritersNeverInterleaveInsideALine) {
    placedTarget();  // creates the marked file
    NamedEvent go(peerEvent(L"go"));
    ChildProcess first(kPeer, {L"write", bareName, L"first", L"1500", go.name()});
    ChildProcess second(kPeer, {L"write", bareName, L"second", L"1500", go.name()});
    ASSERT_TRUE(first.started() && second.started());
    go.set();
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(second.wait(), 0);

    std::map<std::wstring, unsigned> counts;
    expectOrderedPerWriter(parsePeerRecords(lines()), counts);
    // Under contention records are delayed, never torn nor lost.
    EXPECT_EQ(counts[L"first"], 1500u);
    EXPECT_EQ(counts[L"second"], 1500u);
}

TEST_F(CrossProcessTest, PeerHoldingTheMutexDelaysRecordsUntilItReleases) {
    auto target = openTarget();
    NamedEvent held(peerEvent(L"held"));
    NamedEvent release(peerEvent(L"release"));
    ChildProcess holder(kPeer, {L"hold-mutex", bareName, held.name(), release.name()});
    ASSERT_TRUE(held.wait());

    write(*target, 30, L"while held");
    write(*target, 30, L"still held");
    EXPECT_TRUE(lines().empty());
    release.set();
    EXPECT_EQ(holder.wait(), 0);
    clock.advanceTick(1000);
    write(*target, 30, L"after release");
    target->uninitialize();

    const auto all = lines();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(messageOf(all[0]), L"while held");
    EXPECT_EQ(messageOf(all[1]), L"still held");
    EXPECT_EQ(messageOf(all[2]), L"after release");
}

// Taken over, and said once, before the record whose wait found it.
TEST_F(CrossProcessTest, AbandonedMutexIsTakenOverByTheNextWriterAndSaidOnce) {
    auto target = openTarget();  // keeps the mutex object alive
    NamedEvent held(peerEvent(L"held"));
    ChildProcess quitter(kPeer, {L"abandon-mutex", bareName, held.name()});
    ASSERT_TRUE(held.wait());
    EXPECT_EQ(quitter.wait(), 0);

    write(*target, 30, L"after abandon");
    write(*target, 30, L"and again");
    target->uninitialize();
    const auto all = lines();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_NE(all[0].find(L"| [WARN] |"), std::wstring::npos);
    EXPECT_EQ(messageOf(all[0]), yarv::targets::kMutexAbandonedMessage);
    EXPECT_EQ(messageOf(all[1]), L"after abandon");
    EXPECT_EQ(messageOf(all[2]), L"and again");
}

TEST_F(CrossProcessTest, ForeignFileHeldOpenByAnotherWriterIsNotMovedAside) {
    testing_support::writeBytes(logPath(), {'a', 'b', 'c'});
    NamedEvent held(peerEvent(L"held"));
    NamedEvent release(peerEvent(L"release"));
    ChildProcess other(kPeer, {L"hold-open", logPath(), held.name(), release.name()});
    ASSERT_TRUE(held.wait());

    auto target = openTarget();
    EXPECT_TRUE(target->enabled());
    write(*target, 30, L"appended");
    target->uninitialize();
    release.set();
    EXPECT_EQ(other.wait(), 0);

    EXPECT_TRUE(testing_support::filesMatching(temp.path(), L"* *.log").empty());
    const auto bytes = testing_support::readBytes(logPath());
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 3), "abc");
    EXPECT_GT(bytes.size(), 3u);
}

TEST_F(CrossProcessTest, RotationWhileAnotherProcessWritesKeepsEveryRecordWhole) {
    constexpr long long kLimit = testing_support::kPinnedLogLimitBytes;
    // A marked log a little below the limit, of lines that are not records.
    {
        std::wstring filler = L"\xFEFF";  // the mark, once encoded
        const std::wstring fillerLine = L"filler " + std::wstring(60, L'f') + L"\r\n";
        while ((filler.size() + fillerLine.size()) * 2 < static_cast<std::size_t>(kLimit - 65536)) {
            filler += fillerLine;
        }
        const auto* raw = reinterpret_cast<const unsigned char*>(filler.data());
        testing_support::writeBytes(logPath(), Bytes(raw, raw + filler.size() * 2));
    }
    NamedEvent started(peerEvent(L"started"));
    NamedEvent stop(peerEvent(L"stop"));
    ChildProcess writer(kPeer, {L"write-until", bareName, L"child", started.name(), stop.name()});
    ASSERT_TRUE(started.wait());

    auto target = openTarget();
    for (int i = 0; i < 3000 && testing_support::fileSize(logPath()) < kLimit; ++i) {
        ::Sleep(5);
    }
    ASSERT_GE(testing_support::fileSize(logPath()), kLimit);
    // Records stamped an hour on: the first one after such a record checks
    // the size (the child may check first, once it has written a mebibyte).
    const std::uint64_t later = clock.nowMs() + 3600 * 1000;
    unsigned parentRecords = 0;
    // The backup takes its name before the log is emptied: done once the claim is let go.
    for (; parentRecords < 500 &&
           (testing_support::filesMatching(temp.path(), backupPattern()).empty() || rotationClaimed());
         ++parentRecords) {
        const std::wstring text = L"parent #" + std::to_wstring(parentRecords) + L" " +
                                  std::wstring(parentRecords % 50 + 1, L'x');
        target->writeWide(30, L"1", L"QEL", L"peer", nullptr, nullptr, nullptr, text.c_str(), nullptr,
                          later + parentRecords * 1000);
    }
    // The child goes on writing into the emptied file: stop once one of its records is there.
    for (int i = 0; i < 3000; ++i) {
        const auto now = parsePeerRecords(lines());
        if (std::any_of(now.begin(), now.end(), [](const PeerRecord& r) { return r.tag == L"child"; })) {
            break;
        }
        ::Sleep(5);
    }
    stop.set();
    EXPECT_EQ(writer.wait(), 0);
    target->uninitialize();

    const auto backups = testing_support::filesMatching(temp.path(), backupPattern());
    ASSERT_EQ(backups.size(), 1u);
    const auto newLog = testing_support::readBytes(logPath());
    ASSERT_GE(newLog.size(), 2u);
    EXPECT_EQ(newLog[0], 0xFF);
    EXPECT_EQ(newLog[1], 0xFE);

    const auto before = parsePeerRecords(testing_support::logLines(temp.file(backups[0])), L"filler ");
    const auto after = parsePeerRecords(testing_support::logLines(newLog));
    std::vector<PeerRecord> all = before;
    all.insert(all.end(), after.begin(), after.end());
    std::map<std::wstring, unsigned> counts;
    expectOrderedPerWriter(all, counts);

    // Each writer's records are all there, once each, in order, whoever rotated.
    std::map<std::wstring, unsigned> numbers;
    for (const auto& record : all) {
        EXPECT_EQ(record.number, numbers[record.tag]++) << testing_support::toUtf8(record.tag);
    }
    EXPECT_EQ(numbers[L"parent"], parentRecords);
    EXPECT_GT(numbers[L"child"], 0u);
    ASSERT_FALSE(after.empty());
}

TEST_F(CrossProcessTest, RecordsDelayedByAPeerReachTheFileBeforeTheProcessCrashes) {
    placedTarget();
    NamedEvent held(peerEvent(L"held"));
    NamedEvent release(peerEvent(L"release"));
    NamedEvent written(peerEvent(L"written"));
    NamedEvent crash(peerEvent(L"crash"));
    ChildProcess holder(kPeer, {L"hold-mutex", bareName, held.name(), release.name()});
    ASSERT_TRUE(held.wait());
    // A sign-in's worth of records while the peer holds the file, then silence:
    // the process makes no other call that could write them.
    ChildProcess crasher(kPeer, {L"write-then-crash", bareName, L"6", written.name(), crash.name()});
    ASSERT_TRUE(written.wait());
    ASSERT_TRUE(parsePeerRecords(lines()).empty()) << "the records were not delayed";
    release.set();
    EXPECT_EQ(holder.wait(), 0);
    // The process crashes only once they are in the file, or once it is plain they never came.
    std::vector<PeerRecord> records;
    for (int i = 0; i < 3000 && (records = parsePeerRecords(lines())).size() < 6; ++i) {
        ::Sleep(10);
    }
    crash.set();
    EXPECT_EQ(crasher.wait(), 0);
    std::map<std::wstring, unsigned> counts;
    expectOrderedPerWriter(parsePeerRecords(lines()), counts);
    EXPECT_EQ(counts[L"crash"], 6u);
}

TEST_F(CrossProcessTest, ExitWhileAnotherThreadIsTheWriterLosesNothing) {
    // The writer tells from inside its wait for the mutex that it is there,
    // and stays: each exit comes while it is the writer inside its call.
    constexpr int kTrials = 3;
    placedTarget();
    for (int trial = 0; trial < kTrials; ++trial) {
        NamedEvent opened(peerEvent(L"opened"));
        NamedEvent go(peerEvent(L"go"));
        NamedEvent held(peerEvent(L"held"));
        NamedEvent release(peerEvent(L"release"));
        NamedEvent waiting(peerEvent(L"waiting"));
        NamedEvent ending(peerEvent(L"ending"));
        NamedEvent returned(peerEvent(L"returned"));
        ChildProcess exiting(kPeer, {L"exit-while-writing", bareName, opened.name(), go.name(), waiting.name(),
                                     ending.name(), returned.name()});
        ASSERT_TRUE(opened.wait());
        ChildProcess holder(kPeer, {L"hold-mutex", bareName, held.name(), release.name()});
        ASSERT_TRUE(held.wait());
        go.set();
        ASSERT_TRUE(waiting.wait());
        // Let go once the process is exiting, its writer thread gone: its
        // library's end, which waits for the file, has begun.
        EXPECT_TRUE(ending.wait());
        release.set();
        EXPECT_EQ(holder.wait(), 0);
        EXPECT_EQ(exiting.wait(), 0);
        EXPECT_FALSE(returned.wait(0)) << "trial " << trial << ": the call returned before the exit";
    }
    std::map<std::wstring, unsigned> counts;
    const auto records = parsePeerRecords(lines());
    for (const auto& record : records) {
        ++counts[record.tag];
    }
    EXPECT_EQ(counts[L"first"], static_cast<unsigned>(kTrials));
    EXPECT_EQ(counts[L"exit"], static_cast<unsigned>(kTrials));
}

// A host that makes one call and exits, its first call having backed a full
// log up, and a writer of the older rule that refills the log and rotates at
// once, into the unnumbered name of its second: the host's end waited out the
// second of the backup it named before letting its hold go, so the older
// rule's copy never goes into our backup. Eight attempts, each its own log.
TEST_F(CrossProcessTest, AnOlderRuleRotationRightAfterAHostExitsCannotCopyOverItsBackup) {
    constexpr unsigned kAttempts = 8;
    unsigned sameSecond = 0;
    for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
        SCOPED_TRACE(attempt);
        for (const auto& name : testing_support::filesMatching(temp.path(), backupPattern())) {
            ::DeleteFileW(temp.file(name).c_str());
        }
        testing_support::Bytes full(static_cast<std::size_t>(testing_support::kPinnedLogLimitBytes),
                                    static_cast<unsigned char>('a' + attempt));
        full[0] = 0xFF;
        full[1] = 0xFE;
        testing_support::writeBytes(logPath(), full);
        ChildProcess exiting(kPeer, {L"write-one-and-exit", bareName});
        ASSERT_EQ(exiting.wait(), 0);
        const auto backups = testing_support::filesMatching(temp.path(), backupPattern());
        ASSERT_EQ(backups.size(), 1u);
        const std::wstring ours = temp.file(backups[0]);
        const testing_support::Bytes held = testing_support::readBytes(ours);
        // The older rule, at once: the log full again, copied into its second's name.
        testing_support::Bytes refill(full.size(), static_cast<unsigned char>('A' + attempt));
        refill[0] = 0xFF;
        refill[1] = 0xFE;
        testing_support::writeBytes(logPath(), refill);
        std::wstring olderName = logPath();
        SYSTEMTIME now;
        ::GetLocalTime(&now);
        ASSERT_TRUE(yarv::targets::makeBackupName(olderName, now, 1));
        if (olderName == ours) {
            ++sameSecond;
        }
        testing_support::olderRuleRotation(logPath(), olderName);
        EXPECT_EQ(testing_support::readBytes(ours), held) << "our backup was copied over";
    }
    // The host waited for the next second: the older rule never met our backup's name.
    EXPECT_EQ(sameSecond, 0u);
}

TEST_F(CrossProcessTest, HostThatExitsRightAfterItsFirstRecordStillRotatesAFullLog) {
    testing_support::Bytes full(static_cast<std::size_t>(testing_support::kPinnedLogLimitBytes), 'x');
    full[0] = 0xFF;
    full[1] = 0xFE;
    testing_support::writeBytes(logPath(), full);
    ChildProcess exiting(kPeer, {L"write-one-and-exit", bareName});
    EXPECT_EQ(exiting.wait(), 0);

    const auto backups = testing_support::filesMatching(temp.path(), backupPattern());
    ASSERT_EQ(backups.size(), 1u) << "the rotation was never made";
    EXPECT_EQ(testing_support::readBytes(temp.file(backups[0])), full);
    EXPECT_FALSE(testing_support::fileExists(yarv::targets::rotationCopyPath(logPath())));
    // The process's record follows the rotation, in the emptied log.
    const auto left = lines();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(messageOf(left[0]), L"exit #1 xx");
}

// A log far past the limit, and hosts that each make one call and exit: each
// first call copies at most one slice into a dated backup of its own, named
// at once, and the host that copies the last slice empties the log. Every
// record ends up once, the old ones in order in the backups.
TEST_F(CrossProcessTest, AnOversizedLogIsRotatedASliceAtATimeByHostsThatLiveForAMoment) {
    constexpr long long kLogBytes = 100LL * 1024 * 1024;
    testing_support::Bytes oldRecords;
    {
        std::wstring text = L"\xFEFF";
        text.reserve(static_cast<std::size_t>(kLogBytes / 2) + 1024);
        for (unsigned n = 0; static_cast<long long>(text.size()) * 2 < kLogBytes; ++n) {
            text += L"01/21/21 15:04:05:000 | [INFO] | 1 | QEL | fill |  |  |  | 1 | fill #" + std::to_wstring(n) + L" " +
                    std::wstring(150 + n % 50, L'f') + L"\r\n";
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        oldRecords.assign(bytes, bytes + text.size() * 2);
    }
    testing_support::writeBytes(logPath(), oldRecords);
    const long long original = static_cast<long long>(oldRecords.size());
    const std::size_t slices = static_cast<std::size_t>((original + yarv::targets::kStartUpSliceBytes - 1) /
                                                        yarv::targets::kStartUpSliceBytes);
    // The backups in the order they were made, each after the first without its own mark.
    const auto joinedBackups = [&] {
        std::vector<std::pair<trelm::BackupName, std::wstring>> named;
        for (const auto& name : testing_support::filesMatching(temp.path(), backupPattern())) {
            trelm::BackupName parsed;
            EXPECT_TRUE(trelm::parseBackupName(platform::wideToUtf8(name), parsed));
            named.emplace_back(parsed, name);
        }
        std::sort(named.begin(), named.end(), [](const auto& x, const auto& y) {
            return x.first.time != y.first.time ? x.first.time < y.first.time : x.first.number < y.first.number;
        });
        testing_support::Bytes joined;
        for (const auto& entry : named) {
            const testing_support::Bytes part = testing_support::readBytes(temp.file(entry.second));
            joined.insert(joined.end(), part.begin() + (joined.empty() ? 0 : 2), part.end());
        }
        return std::make_pair(named.size(), joined);
    };
    std::size_t hosts = 0;
    long long backedUp = 0;
    while (hosts < slices + 2 && testing_support::fileSize(logPath()) >= yarv::targets::kRotationSizeBytes) {
        ChildProcess host(kPeer, {L"write-one-and-exit", bareName});
        ASSERT_EQ(host.wait(), 0);
        ++hosts;
        const auto [count, joined] = joinedBackups();
        ASSERT_EQ(count, hosts) << "a backup of its own for each host's slice";
        const auto now = static_cast<long long>(joined.size());
        // One slice a first call, and the tail that came while it was copied.
        EXPECT_LE(now - backedUp, yarv::targets::kStartUpSliceBytes + 4096) << "host " << hosts;
        backedUp = now;
    }
    EXPECT_EQ(hosts, slices);
    EXPECT_LT(testing_support::fileSize(logPath()), 4096);

    // The old records once and in order, then the records of all the hosts but the last, whose record is the log's.
    const testing_support::Bytes backup = joinedBackups().second;
    ASSERT_GE(backup.size(), oldRecords.size());
    EXPECT_TRUE(std::equal(oldRecords.begin(), oldRecords.end(), backup.begin())) << "the old records are not the backups' start";
    testing_support::Bytes tail(backup.size() - oldRecords.size() + 2, 0);
    tail[0] = 0xFF;
    tail[1] = 0xFE;
    std::copy(backup.begin() + original, backup.end(), tail.begin() + 2);
    const auto hostRecords = testing_support::logLines(tail);
    ASSERT_EQ(hostRecords.size(), hosts - 1);
    for (const auto& line : hostRecords) {
        EXPECT_EQ(messageOf(line), L"exit #1 xx");
    }
    const auto left = lines();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(messageOf(left[0]), L"exit #1 xx");
}

TEST_F(CrossProcessTest, UnloadWritesWhatIsQueuedAndLeavesNoTimerBehind) {
    placedTarget();
    NamedEvent held(peerEvent(L"held"));
    NamedEvent release(peerEvent(L"release"));
    ChildProcess holder(kPeer, {L"hold-mutex", bareName, held.name(), release.name()});
    ASSERT_TRUE(held.wait());
    {
        testing_support::LoadedLibrary probe(testing_support::programFolder() + L"log_exit_probe.dll");
        const auto write = probe.function<void(__cdecl*)(const wchar_t*, const wchar_t*)>("probeWrite");
        ASSERT_NE(write, nullptr);
        // Delayed by the peer: the thread pool's retry is due a second later.
        write(bareName.c_str(), L"unload #0 x");
        release.set();
        EXPECT_EQ(holder.wait(), 0);
        probe.free();  // written by the retry that was due, or by the target's end
    }
    // A pool timer keeps the library loaded for as long as it exists, and a
    // retry under way until it is done: once the library is gone, no timer
    // is left that could run into it, and all it was to write is written.
    for (int i = 0; i < 3000 && ::GetModuleHandleW(L"log_exit_probe.dll") != nullptr; ++i) {
        ::Sleep(10);
    }
    ASSERT_EQ(::GetModuleHandleW(L"log_exit_probe.dll"), nullptr);
    std::map<std::wstring, unsigned> counts;
    expectOrderedPerWriter(parsePeerRecords(lines()), counts);
    EXPECT_EQ(counts[L"unload"], 1u);
    EXPECT_EQ(counts.size(), 1u);
}

}  // namespace
