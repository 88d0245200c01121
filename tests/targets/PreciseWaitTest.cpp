// The 5 ms bound on a coarse timer. Wine's timers are precise, so Windows's
// default tick of 15.6 ms is simulated: a wait or sleep of a few milliseconds
// lasts until the next tick.
#include "FileContents.h"
#include "ScopedTempFolder.h"
#include "logging/targets/LogMutex.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/OpenSharedFile.h"
#include "platform/PreciseWait.h"
#include "platform/UniqueHandle.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t kTickUs = 15625;

// The system's waits on a 15.6 ms tick; the object waited for never comes.
class CoarseTick final : public platform::WaitPrimitives {
public:
    explicit CoarseTick(bool highResolutionTimer) : highResolutionTimer_(highResolutionTimer) {}

    DWORD wait(HANDLE, DWORD timeoutMs) const override {
        if (timeoutMs == 0) {
            now_ += 2;  // one look
        } else {
            ++tickWaits;
            now_ = (now_ + timeoutMs * 1000ULL + kTickUs - 1) / kTickUs * kTickUs;
        }
        return WAIT_TIMEOUT;
    }
    bool waitHighResolution(HANDLE, DWORD timeoutMs, DWORD& result) const override {
        if (!highResolutionTimer_) {
            return false;
        }
        now_ += timeoutMs * 1000ULL + 50;  // such a timer is late by microseconds
        result = WAIT_TIMEOUT;
        return true;
    }
    std::uint64_t nowUs() const override { return now_; }
    void yield() const override { now_ += 20; }

    mutable unsigned tickWaits = 0;

private:
    const bool highResolutionTimer_;
    mutable std::uint64_t now_ = kTickUs * 1000;
};

// A clock on the simulated time, whose short sleeps go through the precise sleep.
class CoarseClock final : public platform::Clock {
public:
    explicit CoarseClock(const CoarseTick& tick) : tick_(tick) {}
    std::uint64_t nowMs() const override { return 1611236707000ULL + tick_.nowUs() / 1000; }
    SYSTEMTIME localNow() const override { return SYSTEMTIME{}; }
    std::uint64_t tickMs() const override { return tick_.nowUs() / 1000; }
    void sleepMs(unsigned long ms) const override { platform::sleepWithin(ms, tick_); }

private:
    const CoarseTick& tick_;
};

// The waits the log's mutex makes, on the simulated tick.
class CoarseWaiter final : public yarv::targets::ObjectWaiter {
public:
    explicit CoarseWaiter(const CoarseTick& tick) : tick_(tick) {}
    DWORD wait(HANDLE mutex, unsigned long timeoutMs) const override {
        return platform::waitWithin(mutex, timeoutMs, tick_);
    }

private:
    const CoarseTick& tick_;
};

struct TickCase {
    const char* label;
    bool highResolutionTimer;
};

class CoarseTickTest : public ::testing::TestWithParam<TickCase> {
protected:
    CoarseTick tick{GetParam().highResolutionTimer};
    platform::UniqueHandle never{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

TEST_P(CoarseTickTest, AFiveMillisecondWaitEndsWithinItsTime) {
    // The anchor: a plain wait of 5 ms lasts a whole tick here.
    std::uint64_t start = tick.nowUs();
    tick.wait(never.get(), 5);
    EXPECT_GE(tick.nowUs() - start, 15000u);

    tick.tickWaits = 0;
    start = tick.nowUs();
    EXPECT_EQ(platform::waitWithin(never.get(), 5, tick), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_GE(tick.nowUs() - start, 5000u);
    EXPECT_LE(tick.nowUs() - start, 5100u);
    EXPECT_EQ(tick.tickWaits, 0u);
}

TEST_P(CoarseTickTest, ABusyLogMutexCostsACallItsBudgetAndNoMore) {
    CoarseClock clock(tick);
    CoarseWaiter waiter(tick);
    yarv::targets::LogMutex mutex(clock, waiter);
    ASSERT_TRUE(mutex.open(testing_support::uniqueName(L"coarse").c_str()));
    const std::uint64_t start = tick.nowUs();
    yarv::targets::WaitBudget budget(yarv::targets::kRecordWaitMs);
    platform::MutexOwnership owned;
    EXPECT_EQ(mutex.tryAcquire(budget, owned), yarv::targets::LogMutex::Wait::Busy);
    EXPECT_LE(tick.nowUs() - start, 5100u);
    EXPECT_EQ(tick.tickWaits, 0u);
}

TEST_P(CoarseTickTest, RetriesAfterASharingViolationKeepToTheSameBound) {
    testing_support::ScopedTempFolder temp;
    const std::wstring path = temp.file(L"held.log");
    testing_support::writeBytes(path, {0xFF, 0xFE});
    // A peer that lets no one else write.
    const platform::UniqueHandle peer(
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(peer.valid());
    CoarseClock clock(tick);
    const std::uint64_t start = tick.nowUs();
    const platform::UniqueHandle file(yarv::targets::openSharedFile(path, GENERIC_WRITE, OPEN_EXISTING, clock));
    EXPECT_FALSE(file.valid());
    // Within the bound but for the timer's lateness, a few microseconds a retry.
    EXPECT_LE(tick.nowUs() - start, yarv::targets::kSharingRetryBudgetMs * 1000 + 500);
    EXPECT_EQ(tick.tickWaits, 0u);
}

INSTANTIATE_TEST_SUITE_P(Timers, CoarseTickTest,
                         ::testing::Values(TickCase{"high_resolution_timer", true}, TickCase{"polling", false}),
                         [](const ::testing::TestParamInfo<TickCase>& info) { return std::string(info.param.label); });

}  // namespace
