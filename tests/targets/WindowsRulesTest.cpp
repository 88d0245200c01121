// What Windows does where Wine does not, run under Wine through the test
// build of the target that does it (log_exit_probe_windows.dll): an exit
// that enters a lock an ended thread still owns ends the process, and a pool
// timer keeps no reference to the library (docs/windows.md).
#include "logging/targets/LogTargetConstants.h"
#include "LoadedLibrary.h"
#include "LogFileFixture.h"
#include "PeerRecords.h"
#include "platform/CriticalSection.h"

#include <windows.h>

#include <cstdio>
#include <map>

namespace {

using testing_support::ChildProcess;
using testing_support::NamedEvent;

const wchar_t kPlainProbe[] = L"log_exit_probe.dll";
const wchar_t kWindowsProbe[] = L"log_exit_probe_windows.dll";

using WindowsRulesTest = LogFileTest;

struct OrphanedLockCase {
    const wchar_t* probe;
    long exitCode;
};

class OrphanedLockAtExitTest : public ::testing::TestWithParam<OrphanedLockCase> {};

// The seam itself: without it (Wine) the exit goes through the lock; with
// it the process ends there, with the code the tests read.
TEST_P(OrphanedLockAtExitTest, AnExitThatEntersALockAnEndedThreadOwnsEndsAsTheBuildSays) {
    ChildProcess exiting(kPeer, {L"exit-with-a-lock-orphaned", GetParam().probe});
    EXPECT_EQ(exiting.wait(), GetParam().exitCode);
}

INSTANTIATE_TEST_SUITE_P(Builds, OrphanedLockAtExitTest,
                         ::testing::Values(OrphanedLockCase{kPlainProbe, 0},
                                           OrphanedLockCase{kWindowsProbe,
                                                            static_cast<long>(platform::kOrphanedLockExitCode)}),
                         [](const ::testing::TestParamInfo<OrphanedLockCase>& info) {
                             return std::string(info.index == 0 ? "AsWine" : "AsWindows");
                         });

// A host that exits while one of its threads is inside the writer role's
// lock (it had just queued its record and was becoming the writer): every
// record of a call that returned before the exit is written, and the
// process is not ended inside the library's detach.
TEST_F(WindowsRulesTest, ExitWithAThreadInsideTheWritersLockWritesEveryReturnedRecord) {
    constexpr unsigned kReturned = 200;
    placedTarget();
    NamedEvent held(peerEvent(L"held"));
    NamedEvent release(peerEvent(L"release"));
    NamedEvent queued(peerEvent(L"queued"));
    NamedEvent go(peerEvent(L"go"));
    NamedEvent parked(peerEvent(L"parked"));
    NamedEvent exitNow(peerEvent(L"exit"));
    ChildProcess holder(kPeer, {L"hold-mutex", bareName, held.name(), release.name()});
    ASSERT_TRUE(held.wait());
    ChildProcess exiting(kPeer, {L"exit-with-a-writer-parked", bareName, kWindowsProbe, std::to_wstring(kReturned),
                                 queued.name(), go.name(), parked.name(), exitNow.name()});
    ASSERT_TRUE(queued.wait());
    release.set();
    EXPECT_EQ(holder.wait(), 0);
    go.set();
    ASSERT_TRUE(parked.wait());
    // Still queued: the pool's retry, a second after the first record, is
    // held up by the same lock.
    ASSERT_TRUE(parsePeerRecords(lines()).empty()) << "written before the exit: nothing left to show";
    exitNow.set();
    const long exitCode = exiting.wait();

    std::map<std::wstring, unsigned> counts;
    expectOrderedPerWriter(parsePeerRecords(lines()), counts);
    std::printf("[ figure ] records of returned calls written %u, lost %u; the parked thread's own %u of 1; exit "
                "code %ld\n",
                counts[L"returned"], kReturned - counts[L"returned"], counts[L"parked"], exitCode);
    EXPECT_NE(exitCode, static_cast<long>(platform::kOrphanedLockExitCode))
        << "ended by entering the lock the parked thread owned";
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(counts[L"returned"], kReturned);
    EXPECT_LE(counts[L"parked"], 1u);
}

// FreeLibrary with the pool's retry due: the library goes at once (nothing
// keeps it), its end on the host's thread cancels the retry and writes
// what was queued, and nothing runs into the library once it is gone.
TEST_F(WindowsRulesTest, UnloadWithARetryDueWritesWhatIsQueuedAndLeavesNothingToRun) {
    placedTarget();
    NamedEvent held(peerEvent(L"held"));
    NamedEvent release(peerEvent(L"release"));
    ChildProcess holder(kPeer, {L"hold-mutex", bareName, held.name(), release.name()});
    ASSERT_TRUE(held.wait());
    {
        testing_support::LoadedLibrary probe(testing_support::programFolder() + kWindowsProbe);
        const auto write = probe.function<void(__cdecl*)(const wchar_t*, const wchar_t*)>("probeWrite");
        ASSERT_NE(write, nullptr);
        write(bareName.c_str(), L"unload #0 x");  // delayed by the peer: the retry is due a second later
        release.set();
        EXPECT_EQ(holder.wait(), 0);
        probe.free();
    }
    EXPECT_EQ(::GetModuleHandleW(kWindowsProbe), nullptr) << "still loaded: the path was not run";
    std::map<std::wstring, unsigned> counts;
    expectOrderedPerWriter(parsePeerRecords(lines()), counts);
    EXPECT_EQ(counts[L"unload"], 1u);
    EXPECT_EQ(counts.size(), 1u);
    // Past the time the retry was due: a timer left behind would run into
    // the unloaded library and end this process.
    ::Sleep(yarv::targets::kDelayedRecordsRetryMs * 2);
    SUCCEED();
}

}  // namespace
