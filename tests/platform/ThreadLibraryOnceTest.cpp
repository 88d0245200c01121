// The pthread_once that the DLLs' runtime reaches instead of the thread
// library's; this suite is linked the same way.
#include "FirstCallers.h"

#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

std::atomic<int> slowRuns{0};
std::atomic<bool> slowFinished{false};
platform_tests::FirstCallers* callers = nullptr;

// Kept under way until every caller has come to pthread_once.
void slowInit() {
    ++slowRuns;
    callers->holdWorkUntilAllHaveCome();
    slowFinished = true;
}

TEST(ThreadLibraryOnce, ConcurrentCallersRunTheInitialiserOnceAndReturnAfterIt) {
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    constexpr int kThreads = platform_tests::FirstCallers::kThreads;
    platform_tests::FirstCallers firstCallers;
    callers = &firstCallers;
    std::vector<int> results(kThreads, -1);
    // One whole element a thread: the bits of a vector<bool> share their bytes.
    std::vector<char> finishedOnReturn(kThreads, 0);
    firstCallers.run([&](int t) {
        results[t] = pthread_once(&once, &slowInit);
        finishedOnReturn[t] = slowFinished.load() ? 1 : 0;
    });
    ASSERT_TRUE(firstCallers.allCameDuringWork()) << "not every caller came while the initialiser ran";
    EXPECT_EQ(slowRuns.load(), 1);
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(results[t], 0);
        EXPECT_EQ(finishedOnReturn[t], 1) << "thread " << t << " returned before the initialiser had finished";
    }
    EXPECT_EQ(pthread_once(&once, &slowInit), 0);
    EXPECT_EQ(slowRuns.load(), 1);
}

int nestedRuns = 0;
pthread_once_t inner = PTHREAD_ONCE_INIT;

void innerInit() { ++nestedRuns; }
void outerInit() { pthread_once(&inner, &innerInit); }

TEST(ThreadLibraryOnce, AnInitialiserMayRunAnotherOne) {
    static pthread_once_t outer = PTHREAD_ONCE_INIT;
    EXPECT_EQ(pthread_once(&outer, &outerInit), 0);
    EXPECT_EQ(nestedRuns, 1);
}

int throwingRuns = 0;

void throwsFirstTime() {
    if (throwingRuns++ == 0) {
        throw std::runtime_error("first run");
    }
}

TEST(ThreadLibraryOnce, AnInitialiserThatThrowsRunsAgainOnTheNextCall) {
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    EXPECT_THROW(pthread_once(&once, &throwsFirstTime), std::runtime_error);
    EXPECT_EQ(pthread_once(&once, &throwsFirstTime), 0);
    EXPECT_EQ(pthread_once(&once, &throwsFirstTime), 0);
    EXPECT_EQ(throwingRuns, 2);
}

}  // namespace
