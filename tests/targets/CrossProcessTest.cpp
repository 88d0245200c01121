#include "LoadedLibrary.h"
#include "LogFileFixture.h"
#include "logging/targets/LogTargetConstants.h"
#include "PeerRecords.h"

#include <windows.h>

#include <algorithm>
#include <map>

namespace {

using testing_support::ChildProcess;
using testing_support::NamedEvent;
using testing_support::uniqueName;

class CrossProcessTest : public LogFileTest {
protected:
    std::wstring event(const wchar_t* role) { return uniqueName(std::wstring(L"halvex-") + role); }
};

TEST_F(CrossProcessTest, TwoWritersNeverInterleaveInsideALine) {
    placedTarget();  // creates the marked file
    NamedEvent go(event(L"go"));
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
    NamedEvent held(event(L"held"));
    NamedEvent release(event(L"release"));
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

TEST_F(CrossProcessTest, AbandonedMutexIsTakenOverByTheNextWriter) {
    auto target = openTarget();  // keeps the mutex object alive
    NamedEvent held(event(L"held"));
    ChildProcess quitter(kPeer, {L"abandon-mutex", bareName, held.name()});
    ASSERT_TRUE(held.wait());
    EXPECT_EQ(quitter.wait(), 0);

    write(*target, 30, L"after abandon");
    write(*target, 30, L"and again");
    target->uninitialize();
    const auto all = lines();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(messageOf(all[0]), L"after abandon");
    EXPECT_EQ(messageOf(all[1]), L"and again");
}

TEST_F(CrossProcessTest, ForeignFileHeldOpenByAnotherWriterIsNotMovedAside) {
    testing_support::writeBytes(logPath(), {'a', 'b', 'c'});
    NamedEvent held(event(L"held"));
    NamedEvent release(event(L"release"));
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
    constexpr long long kLimit = yarv::targets::kRotationSizeBytes;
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
    NamedEvent started(event(L"started"));
    NamedEvent stop(event(L"stop"));
    ChildProcess writer(kPeer, {L"write-until", bareName, L"child", started.name(), stop.name()});
    ASSERT_TRUE(started.wait());

    auto target = openTarget();
    for (int i = 0; i < 3000 && testing_support::fileSize(logPath()) < kLimit; ++i) {
        ::Sleep(5);
    }
    ASSERT_GE(testing_support::fileSize(logPath()), kLimit);
    // Records stamped an hour on: the first one after such a record checks
    // the size (the child may check first, once it has written a mebibyte).
    const std::wstring backupPattern = bareName.substr(0, bareName.size() - 4) + L" *.log";
    const std::uint64_t later = clock.nowMs() + 3600 * 1000;
    unsigned parentRecords = 0;
    // The backup takes its name before the log is emptied: done once the claim is let go.
    for (; parentRecords < 500 &&
           (testing_support::filesMatching(temp.path(), backupPattern).empty() || rotationClaimed());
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

    const auto backups = testing_support::filesMatching(temp.path(), backupPattern);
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
    NamedEvent held(event(L"held"));
    NamedEvent release(event(L"release"));
    NamedEvent written(event(L"written"));
    ChildProcess holder(kPeer, {L"hold-mutex", bareName, held.name(), release.name()});
    ASSERT_TRUE(held.wait());
    // A sign-in's worth of records while the peer holds the file, then silence, then a crash.
    ChildProcess crasher(kPeer, {L"write-then-crash", bareName, L"6", written.name()});
    ASSERT_TRUE(written.wait());
    ::Sleep(40);
    release.set();
    EXPECT_EQ(holder.wait(), 0);
    EXPECT_EQ(crasher.wait(), 0);
    std::map<std::wstring, unsigned> counts;
    expectOrderedPerWriter(parsePeerRecords(lines()), counts);
    EXPECT_EQ(counts[L"crash"], 6u);
}

TEST_F(CrossProcessTest, ExitWhileAnotherThreadIsTheWriterLosesNothing) {
    placedTarget();
    for (int trial = 0; trial < 5; ++trial) {
        NamedEvent opened(event(L"opened"));
        NamedEvent go(event(L"go"));
        NamedEvent held(event(L"held"));
        NamedEvent release(event(L"release"));
        NamedEvent calling(event(L"calling"));
        ChildProcess exiting(kPeer, {L"exit-while-writing", bareName, opened.name(), go.name(), calling.name()});
        ASSERT_TRUE(opened.wait());
        ChildProcess holder(kPeer, {L"hold-mutex", bareName, held.name(), release.name()});
        ASSERT_TRUE(held.wait());
        go.set();
        ASSERT_TRUE(calling.wait());
        // Let go once the process is exiting, its writer thread gone.
        ::Sleep(20);
        release.set();
        EXPECT_EQ(holder.wait(), 0);
        EXPECT_EQ(exiting.wait(), 0);
    }
    std::map<std::wstring, unsigned> counts;
    const auto records = parsePeerRecords(lines());
    for (const auto& record : records) {
        ++counts[record.tag];
    }
    EXPECT_EQ(counts[L"first"], 5u);
    EXPECT_EQ(counts[L"exit"], 5u);
}

TEST_F(CrossProcessTest, HostThatExitsRightAfterItsFirstRecordStillRotatesAFullLog) {
    testing_support::Bytes full(static_cast<std::size_t>(yarv::targets::kRotationSizeBytes), 'x');
    full[0] = 0xFF;
    full[1] = 0xFE;
    testing_support::writeBytes(logPath(), full);
    ChildProcess exiting(kPeer, {L"write-one-and-exit", bareName});
    EXPECT_EQ(exiting.wait(), 0);

    const std::wstring stem = bareName.substr(0, bareName.size() - 4) + L" ";
    std::vector<std::wstring> backups;
    WIN32_FIND_DATAW found;
    HANDLE search = ::FindFirstFileW((temp.path() + stem + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            backups.push_back(found.cFileName);
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    ASSERT_EQ(backups.size(), 1u) << "the rotation was never made";
    EXPECT_EQ(testing_support::readBytes(temp.file(backups[0])), full);
    EXPECT_FALSE(testing_support::fileExists(logPath() + L".rotating"));
    // The process's record follows the rotation, in the emptied log.
    const auto left = lines();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(messageOf(left[0]), L"exit #1 xx");
}

TEST_F(CrossProcessTest, UnloadWritesWhatIsQueuedAndLeavesNoTimerBehind) {
    placedTarget();
    NamedEvent held(event(L"held"));
    NamedEvent release(event(L"release"));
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
    // Waits for the record, which the pool's retry may write up to a second on.
    std::vector<PeerRecord> records;
    for (int i = 0; i < 300 && (records = parsePeerRecords(lines())).empty(); ++i) {
        ::Sleep(10);
    }
    std::map<std::wstring, unsigned> counts;
    expectOrderedPerWriter(records, counts);
    EXPECT_EQ(counts[L"unload"], 1u);
    // No timer is left that keeps the library loaded, or that would run into it once unloaded.
    for (int i = 0; i < 300 && ::GetModuleHandleW(L"log_exit_probe.dll") != nullptr; ++i) {
        ::Sleep(10);
    }
    EXPECT_EQ(::GetModuleHandleW(L"log_exit_probe.dll"), nullptr);
    ::Sleep(1500);
    EXPECT_EQ(parsePeerRecords(lines()).size(), 1u);
}

}  // namespace
