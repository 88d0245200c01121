// The world's threads: a long world starts many more threads than a process
// has room for stacks (each run of a pool timer is one), so that an ended
// thread's stack must go when it ends, not with the world.
#include "kernel/World.h"

#include <gtest/gtest.h>

namespace {

// Past what 256 KiB stacks of threads never freed leave of a 32-bit process's address space.
constexpr unsigned kThreadsOneAfterAnother = 20000;

TEST(World, ThreadsOneAfterAnotherEachLeaveTheirStackBehindThem) {
    sim::World world(1);
    const int process = world.addProcess("host");
    unsigned ran = 0;
    std::function<void()> next = [&]() {
        ++ran;
        world.sleepMs(1);
        if (ran < kThreadsOneAfterAnother) {
            world.spawn(next);
        }
    };
    world.addThread(process, next);
    ASSERT_TRUE(world.run(UINT64_MAX, nullptr));
    EXPECT_EQ(ran, kThreadsOneAfterAnother);
}

}  // namespace
