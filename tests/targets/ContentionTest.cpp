// Many writers at once: threads of one process, processes starting together,
// and a process that dies in the middle of a rotation.
#include "LogFileFixture.h"
#include "logging/targets/RotationNames.h"
#include "PeerRecords.h"
#include "PinnedValues.h"

#include <windows.h>

#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

using testing_support::ChildProcess;
using testing_support::NamedEvent;
using testing_support::uniqueName;

constexpr long long kLimit = testing_support::kPinnedLogLimitBytes;

using ContentionTest = LogFileTest;

TEST_F(ContentionTest, EightThreadsOfOneProcessLoseNothingAndKeepTheirOrder) {
    constexpr unsigned kThreads = 8;
    constexpr unsigned kRecords = 5000;
    auto target = openTarget();
    HANDLE go = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::wstring tag = L"thread" + std::to_wstring(t);
            ::WaitForSingleObject(go, INFINITE);
            for (unsigned n = 0; n < kRecords; ++n) {
                const std::wstring text = tag + L" #" + std::to_wstring(n) + L" " + std::wstring(n % 50 + 1, L'x');
                target->writeWide(30, L"1", L"QEL", L"peer", nullptr, nullptr, nullptr, text.c_str(), nullptr, 0);
            }
        });
    }
    ::SetEvent(go);
    for (auto& thread : threads) {
        thread.join();
    }
    ::CloseHandle(go);
    // Nothing waits in the queue once the last writer has left: all is in the file before the end.
    const auto written = lines();
    target->uninitialize();
    EXPECT_EQ(written.size(), std::size_t{kThreads} * kRecords);

    std::map<std::wstring, unsigned> counts;
    expectOrderedPerWriter(parsePeerRecords(lines()), counts);
    ASSERT_EQ(counts.size(), kThreads);
    for (const auto& [tag, count] : counts) {
        EXPECT_EQ(count, kRecords) << testing_support::toUtf8(tag);
    }
}

TEST_F(ContentionTest, ThreeProcessesStartingTogetherOnANewLogAllReachIt) {
    constexpr int kTrials = 50;
    constexpr unsigned kRecords = 20;
    for (int trial = 0; trial < kTrials; ++trial) {
        const std::wstring name = uniqueName(L"Start") + L".log";
        NamedEvent go(peerEvent(L"go"));
        std::vector<std::unique_ptr<ChildProcess>> peers;
        for (const wchar_t* tag : {L"a", L"b", L"c"}) {
            peers.push_back(std::make_unique<ChildProcess>(
                kPeer, std::vector<std::wstring>{L"start-and-write", name, tag, std::to_wstring(kRecords), go.name()}));
            ASSERT_TRUE(peers.back()->started());
        }
        go.set();
        for (auto& peer : peers) {
            EXPECT_EQ(peer->wait(), 0) << "trial " << trial;
        }
        std::map<std::wstring, unsigned> counts;
        expectOrderedPerWriter(parsePeerRecords(testing_support::logLines(temp.file(name))), counts);
        for (const wchar_t* tag : {L"a", L"b", L"c"}) {
            EXPECT_EQ(counts[tag], kRecords) << "trial " << trial << ", process " << testing_support::toUtf8(tag);
        }
        EXPECT_TRUE(testing_support::filesMatching(temp.path(), name.substr(0, name.size() - 4) + L" *").empty());
    }
}

TEST_F(ContentionTest, ProcessKilledDuringACopyLeavesNoPartialBackup) {
    placedTarget();  // the marked log
    const std::wstring copy = yarv::targets::rotationCopyPath(logPath());
    int leftMidCopy = 0;
    for (int kill = 0; kill < 3; ++kill) {
        NamedEvent started(peerEvent(L"started"));
        ChildProcess rotator(kPeer, {L"rotate-forever", bareName, started.name()});
        ASSERT_TRUE(started.wait());
        // Killed while a copy is under way: its copy is there when it dies.
        bool copying = false;
        for (int i = 0; i < 20000 && !(copying = testing_support::fileExists(copy)); ++i) {
            ::Sleep(0);
        }
        rotator.kill();
        ASSERT_TRUE(copying) << "no copy seen under way";
        // Seen just before the kill; still there when the kill came before the copy was done.
        leftMidCopy += testing_support::fileExists(copy) ? 1 : 0;
    }
    EXPECT_GT(leftMidCopy, 0) << "no kill came in the middle of a copy";
    const auto dated = testing_support::filesMatching(temp.path(), backupPattern());
    for (const auto& name : dated) {
        EXPECT_EQ(testing_support::fileSize(temp.file(name)), kLimit) << testing_support::toUtf8(name);
    }

    // The next rotation completes and clears what a killed copy left.
    testing_support::writeBytes(logPath(), kMarkOnly);
    testing_support::setFileSize(logPath(), kLimit);
    clock.setLocal(2021, 1, 21, 15, 4, 7);
    auto target = openTarget();  // initialize checks the size
    ASSERT_TRUE(awaitRotation(*target, temp.file(bareName.substr(0, bareName.size() - 4) + L" 1-21-2021 15-04-07.log")));
    EXPECT_FALSE(testing_support::fileExists(copy));
    EXPECT_EQ(testing_support::filesMatching(temp.path(), backupPattern()).size(), dated.size() + 1);
    EXPECT_EQ(testing_support::readBytes(logPath()), kMarkOnly);
}

}  // namespace
