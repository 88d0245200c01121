// The one-time construction behind getLogger and getLogTargetRegistry.
#include "FirstCallers.h"
#include "platform/ProcessWide.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

std::atomic<int> slowConstructions{0};
// SlowToBuild is built without arguments, so its constructor finds the harness through this
// pointer; the test sets it before the first get().
platform_tests::FirstCallers* callers = nullptr;

// Kept under way until every caller has come to get().
struct SlowToBuild {
    SlowToBuild() {
        ++slowConstructions;
        callers->holdWorkUntilAllHaveCome();
        // Set last, after the wait, so a caller handed the object too early would read false.
        ready = true;
    }
    bool ready = false;
};

TEST(ProcessWide, ConcurrentFirstCallersWaitForOneConstruction) {
    constexpr int kThreads = platform_tests::FirstCallers::kThreads;
    platform_tests::FirstCallers firstCallers;
    callers = &firstCallers;
    std::vector<SlowToBuild*> seen(kThreads, nullptr);
    // One whole element a thread: the bits of a vector<bool> share their bytes.
    std::vector<char> readyWhenSeen(kThreads, 0);
    firstCallers.run([&](int t) {
        seen[t] = platform::ProcessWide<SlowToBuild>::get();
        readyWhenSeen[t] = seen[t]->ready ? 1 : 0;
    });
    // Stops here if the wait timed out: without overlapping callers, the checks below would prove
    // nothing about a race.
    ASSERT_TRUE(firstCallers.allCameDuringWork()) << "not every caller came while the object was being built";
    EXPECT_EQ(slowConstructions.load(), 1);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(seen[t], seen[0]);
        EXPECT_EQ(readyWhenSeen[t], 1) << "thread " << t << " got the object before it was built";
    }
}

int failingAttempts = 0;

struct FailsFirstTime {
    FailsFirstTime() {
        // The count rises even when the constructor throws: the first attempt sees 0 and throws,
        // the second sees 1 and succeeds.
        if (failingAttempts++ == 0) {
            throw std::length_error("first attempt");
        }
    }
};

TEST(ProcessWide, AFailedConstructionReachesTheCallerAndTheNextCallBuildsAgain) {
    EXPECT_THROW(platform::ProcessWide<FailsFirstTime>::get(), std::length_error);
    FailsFirstTime* built = platform::ProcessWide<FailsFirstTime>::get();
    EXPECT_NE(built, nullptr);
    // The finished object is handed out again and no constructor runs, so the count stays at 2.
    EXPECT_EQ(platform::ProcessWide<FailsFirstTime>::get(), built);
    EXPECT_EQ(failingAttempts, 2);
}

}  // namespace
