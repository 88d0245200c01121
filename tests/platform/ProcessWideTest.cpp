// The one-time construction behind getLogger and getLogTargetRegistry.
#include "platform/ProcessWide.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

std::atomic<int> slowConstructions{0};

// Slow enough that every caller arrives while the first is still building it.
struct SlowToBuild {
    SlowToBuild() {
        ++slowConstructions;
        ::Sleep(100);
        ready = true;
    }
    bool ready = false;
};

TEST(ProcessWide, ConcurrentFirstCallersWaitForOneConstruction) {
    constexpr int kThreads = 8;
    HANDLE go = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<SlowToBuild*> seen(kThreads, nullptr);
    // One whole element a thread: the bits of a vector<bool> share their bytes.
    std::vector<char> readyWhenSeen(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ::WaitForSingleObject(go, INFINITE);
            seen[t] = platform::ProcessWide<SlowToBuild>::get();
            readyWhenSeen[t] = seen[t]->ready ? 1 : 0;
        });
    }
    ::SetEvent(go);
    for (auto& thread : threads) {
        thread.join();
    }
    ::CloseHandle(go);
    EXPECT_EQ(slowConstructions.load(), 1);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(seen[t], seen[0]);
        EXPECT_EQ(readyWhenSeen[t], 1) << "thread " << t << " got the object before it was built";
    }
}

int failingAttempts = 0;

struct FailsFirstTime {
    FailsFirstTime() {
        if (failingAttempts++ == 0) {
            throw std::length_error("first attempt");
        }
    }
};

TEST(ProcessWide, AFailedConstructionReachesTheCallerAndTheNextCallBuildsAgain) {
    EXPECT_THROW(platform::ProcessWide<FailsFirstTime>::get(), std::length_error);
    FailsFirstTime* built = platform::ProcessWide<FailsFirstTime>::get();
    EXPECT_NE(built, nullptr);
    EXPECT_EQ(platform::ProcessWide<FailsFirstTime>::get(), built);
    EXPECT_EQ(failingAttempts, 2);
}

}  // namespace
