// The simulated threads of a process as the writer's parts meet them: a lock
// that keeps the other simulated threads out across steps (the threads are
// fibers of one real thread, which a critical section would let in), events
// that wake a simulated waiter, and the exit's orphaned lock.
#include "kernel/SimThreads.h"

#include <gtest/gtest.h>

namespace {

// A bound on the schedule: a world still busy after this many steps makes run() return false and
// fails the test instead of hanging it.
constexpr std::uint64_t kSteps = 100000;
// Each seed gives the scheduler other random choices, and so other interleavings to try the lock
// with.
constexpr std::uint64_t kSeeds = 20;

TEST(SimThreads, LockKeepsTheOtherThreadsOutWhileItsOwnerSteps) {
    for (std::uint64_t seed = 1; seed <= kSeeds; ++seed) {
        sim::World world(seed);
        const int process = world.addProcess("host");
        sim::SimThreads threads(world, process);
        const auto lock = threads.makeLock();
        int inside = 0;
        int mostInside = 0;
        for (int thread = 0; thread < 3; ++thread) {
            world.addThread(process, [&]() {
                for (int round = 0; round < 5; ++round) {
                    lock->enter();
                    // Counts up and compares without a step between. If the lock let a second
                    // thread in during the sleep or step below, it would raise inside to 2, and
                    // mostInside would keep that.
                    mostInside = std::max(mostInside, ++inside);
                    world.sleepMs(world.below(3));
                    world.step();
                    --inside;
                    lock->leave();
                }
            });
        }
        ASSERT_TRUE(world.run(kSteps, nullptr));
        EXPECT_EQ(mostInside, 1) << "seed " << seed;
    }
}

TEST(SimThreads, AnAutoResetEventWakesOneWaiterAndAWaitEndsInSimulatedTime) {
    sim::World world(7);
    const int process = world.addProcess("host");
    sim::SimThreads threads(world, process);
    const HANDLE event = threads.createEvent(false);
    std::vector<DWORD> results;
    std::uint64_t timedOutAtMs = 0;
    // Both waiters start at about 0 ms with a limit of 50 ms. The event is set at about 10 ms, the
    // first to wake resets it, and the other runs into its limit.
    for (int waiter = 0; waiter < 2; ++waiter) {
        world.addThread(process, [&]() {
            const DWORD result = threads.wait(event, 50);
            if (result == WAIT_TIMEOUT) {
                timedOutAtMs = world.tickMs();
            }
            results.push_back(result);
        });
    }
    world.addThread(process, [&]() {
        world.sleepMs(10);
        threads.setEvent(event);
    });
    // Read before the run, so no wait begins earlier and the one that times out ends at least 50
    // ms later.
    const std::uint64_t startMs = world.tickMs();
    ASSERT_TRUE(world.run(kSteps, nullptr));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(std::count(results.begin(), results.end(), WAIT_OBJECT_0), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), WAIT_TIMEOUT), 1);
    EXPECT_GE(timedOutAtMs - startMs, 50u);
    EXPECT_TRUE(threads.closeHandle(event));
}

TEST(SimThreads, AtExitALockAnEndedThreadOwnsIsPassedByOrEndsTheProcess) {
    for (const bool unlessOrphaned : {true, false}) {
        sim::World world(3);
        const int process = world.addProcess("host");
        sim::SimThreads threads(world, process);
        const auto lock = threads.makeLock();
        bool entered = true;
        bool afterEnter = false;
        world.addThread(process, [&]() {
            lock->enter();
            // Half of the value from which blockUntil() takes a deadline for none, so the product
            // with 1000 still fits in 64 bits.
            world.sleepMs(UINT64_MAX / 2000);  // ended by the exit inside the lock
        });
        world.addThread(process, [&]() {
            // Time for the first thread to get into the lock: a step costs at most 0.1 ms, and
            // while this thread sleeps only the other can run.
            world.sleepMs(5);
            threads.exitProcess();
            if (unlessOrphaned) {
                entered = lock->enterUnlessOrphaned();
            } else {
                lock->enter();
            }
            // Reached only if the lock call returns; enter() on the orphaned lock ends this thread
            // with its process.
            afterEnter = true;
        });
        ASSERT_TRUE(world.run(kSteps, nullptr));
        if (unlessOrphaned) {
            EXPECT_FALSE(entered);
            EXPECT_TRUE(afterEnter);
            EXPECT_FALSE(threads.endedByExitRule());
        } else {
            EXPECT_FALSE(afterEnter);
            EXPECT_TRUE(threads.endedByExitRule());
            EXPECT_TRUE(world.killed(process));
        }
    }
}

}  // namespace
