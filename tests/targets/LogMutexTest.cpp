// The log's mutex: its waits are scripted, its time is a fake clock.
#include "FakeClock.h"
#include "ScopedTempFolder.h"
#include "logging/targets/LogMutex.h"
#include "logging/targets/LogTargetConstants.h"
#include "platform/UniqueHandle.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

using platform::MutexOwnership;
using yarv::targets::LogMutex;
using yarv::targets::WaitBudget;
using Wait = LogMutex::Wait;

// Gives the scripted results in turn (time-outs once the script is done);
// a wait that times out lasts what it was asked to on the fake clock.
class ScriptedWaiter final : public yarv::targets::ObjectWaiter {
public:
    explicit ScriptedWaiter(testing_support::FakeClock& clock) : clock_(clock) {}
    DWORD wait(HANDLE, unsigned long timeoutMs) const override {
        asked.push_back(timeoutMs);
        DWORD result = WAIT_TIMEOUT;
        if (!script.empty()) {
            result = script.front();
            script.pop_front();
        }
        if (result == WAIT_TIMEOUT) {
            clock_.advanceTick(timeoutMs);
        }
        return result;
    }

    mutable std::deque<DWORD> script;
    mutable std::vector<unsigned long> asked;

private:
    testing_support::FakeClock& clock_;
};

class LogMutexTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(mutex.open(name.c_str())); }

    // One call's attempt with a fresh record budget.
    Wait attempt(std::vector<DWORD> results, WaitBudget::Backoff backoff = WaitBudget::Backoff::Honour) {
        waiter.script.assign(results.begin(), results.end());
        waiter.asked.clear();
        WaitBudget budget(yarv::targets::kRecordWaitMs, backoff);
        MutexOwnership owned;
        const Wait wait = mutex.tryAcquire(budget, owned);
        EXPECT_EQ(owned.owned(), wait == Wait::Acquired);
        owned = MutexOwnership();  // not really held: nothing to release
        return wait;
    }

    testing_support::FakeClock clock;
    ScriptedWaiter waiter{clock};
    LogMutex mutex{clock, waiter};
    std::wstring name = testing_support::uniqueName(L"mutex");
};

using Asked = std::vector<unsigned long>;

TEST_F(LogMutexTest, FreeOrAbandonedIsTakenWithoutWaiting) {
    EXPECT_EQ(attempt({WAIT_OBJECT_0}), Wait::Acquired);
    EXPECT_EQ(waiter.asked, Asked{0});
    EXPECT_EQ(attempt({WAIT_ABANDONED}), Wait::Acquired);
    EXPECT_EQ(waiter.asked, Asked{0});
}

TEST_F(LogMutexTest, BusyMutexIsWaitedForWithinTheBudget) {
    EXPECT_EQ(attempt({WAIT_TIMEOUT, WAIT_OBJECT_0}), Wait::Acquired);
    EXPECT_EQ(waiter.asked, (Asked{0, 5}));
}

TEST_F(LogMutexTest, TimedOutWaitBacksOffForOneSecond) {
    EXPECT_EQ(attempt({}), Wait::Busy);
    EXPECT_EQ(waiter.asked, (Asked{0, 5}));
    // Within the back-off: only a mutex free at once is taken.
    EXPECT_EQ(attempt({}), Wait::Busy);
    EXPECT_EQ(waiter.asked, Asked{0});
    EXPECT_EQ(attempt({WAIT_OBJECT_0}), Wait::Acquired);
    // An attempt that comes after the back-off on purpose waits all the same.
    EXPECT_EQ(attempt({}, WaitBudget::Backoff::Ignore), Wait::Busy);
    EXPECT_EQ(waiter.asked, (Asked{0, 5}));
    clock.advanceTick(999);
    EXPECT_EQ(attempt({}), Wait::Busy);
    EXPECT_EQ(waiter.asked, Asked{0});
    clock.advanceTick(1);
    EXPECT_EQ(attempt({}), Wait::Busy);
    EXPECT_EQ(waiter.asked, (Asked{0, 5}));
}

TEST_F(LogMutexTest, BudgetSpentElsewhereLeavesOnlyTheRest) {
    // A call that waited 3 ms for the writer's hand-off has 2 ms left.
    WaitBudget budget(yarv::targets::kRecordWaitMs);
    budget.start(clock);
    clock.advanceTick(3);
    MutexOwnership owned;
    EXPECT_EQ(mutex.tryAcquire(budget, owned), Wait::Busy);
    EXPECT_EQ(waiter.asked, Asked{2});
    // Nothing left: one look without waiting.
    waiter.asked.clear();
    EXPECT_EQ(mutex.tryAcquire(budget, owned), Wait::Busy);
    EXPECT_EQ(waiter.asked, Asked{0});
}

TEST_F(LogMutexTest, ABudgetBoundingEachWaitStartsAfreshOnceItHasTheMutex) {
    // The last flush: batch after batch meets a busy peer, each wait within the bound.
    WaitBudget budget(yarv::targets::kInitializeWaitMs, WaitBudget::Backoff::Ignore, WaitBudget::Bound::EachWait);
    MutexOwnership owned;
    for (int batch = 0; batch < 3; ++batch) {
        waiter.script.assign({WAIT_TIMEOUT, WAIT_OBJECT_0});
        waiter.asked.clear();
        clock.advanceTick(150);  // the batch before, or the peer, took its time
        EXPECT_EQ(mutex.tryAcquire(budget, owned), Wait::Acquired);
        EXPECT_EQ(waiter.asked, (Asked{0, yarv::targets::kInitializeWaitMs}));
        owned = MutexOwnership();
    }
    // A peer that hangs ends it after one whole wait.
    waiter.script.clear();
    waiter.asked.clear();
    EXPECT_EQ(mutex.tryAcquire(budget, owned), Wait::Busy);
    EXPECT_EQ(waiter.asked, (Asked{0, yarv::targets::kInitializeWaitMs}));
    waiter.asked.clear();
    EXPECT_EQ(mutex.tryAcquire(budget, owned), Wait::Busy);
    EXPECT_EQ(waiter.asked, Asked{0});
}

TEST_F(LogMutexTest, FailedWaitSwitchesTheMutexOffForAMinuteOnly) {
    EXPECT_EQ(attempt({WAIT_FAILED}), Wait::Unusable);
    std::uint64_t recoveredAfter = 0;
    EXPECT_FALSE(mutex.ready(recoveredAfter));
    EXPECT_EQ(attempt({WAIT_OBJECT_0}), Wait::Unusable);
    EXPECT_TRUE(waiter.asked.empty());
    clock.advanceTick(yarv::targets::kMutexRetryMs - 1);
    EXPECT_FALSE(mutex.ready(recoveredAfter));
    clock.advanceTick(1);
    EXPECT_TRUE(mutex.ready(recoveredAfter));
    EXPECT_EQ(recoveredAfter, yarv::targets::kMutexRetryMs);
    // Said once.
    EXPECT_TRUE(mutex.ready(recoveredAfter));
    EXPECT_EQ(recoveredAfter, 0u);
    EXPECT_EQ(attempt({WAIT_OBJECT_0}), Wait::Acquired);
}

TEST_F(LogMutexTest, MutexThatCannotBeCreatedIsTriedAgainAMinuteLater) {
    // An event holds the name: no mutex of that name can be created or opened.
    const std::wstring taken = testing_support::uniqueName(L"taken");
    platform::UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, taken.c_str()));
    LogMutex other(clock, waiter);
    EXPECT_FALSE(other.open(taken.c_str()));
    std::uint64_t recoveredAfter = 0;
    EXPECT_FALSE(other.ready(recoveredAfter));
    clock.advanceTick(yarv::targets::kMutexRetryMs);
    EXPECT_FALSE(other.ready(recoveredAfter));  // still taken
    event.reset();
    clock.advanceTick(yarv::targets::kMutexRetryMs);
    EXPECT_TRUE(other.ready(recoveredAfter));
    EXPECT_EQ(recoveredAfter, 2 * yarv::targets::kMutexRetryMs);
}

}  // namespace
