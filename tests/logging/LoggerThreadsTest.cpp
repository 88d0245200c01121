/*
 * Stresses one shared logger from eight threads that switch its channel and write through three
 * different calls at the same time, then checks the log they leave. The threads are let go
 * together by an event and are all joined before the logger is destroyed. Only then are the lines
 * read, each matched whole against the record format and counted.
 */
#include "LoggerFixture.h"

#include <regex>
#include <set>
#include <thread>

namespace {

TEST_F(LoggerTest, EightThreadsConfiguringAndLoggingAtOnceWriteOnlyWholeRecords) {
    makeLogger();
    constexpr int kThreads = 8;
    constexpr int kRounds = 150;
    const std::vector<std::string> channels = {"chanA", "chanB", "chanC", "chanD", "chanE", "chanF", "chanG", "chanH"};
    HANDLE go = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ::WaitForSingleObject(go, INFINITE);
            const std::wstring tag = L"w" + std::to_wstring(t);
            for (int round = 0; round < kRounds; ++round) {
                // Thread 3 in round 6 picks index 9 % 8 = 1, chanB. Threads in the same round pick
                // different channels, so the shared setting keeps changing under the others.
                logger->configure(channels[(t + round) % kThreads].c_str());
                logInfoA(logger.get(), "narrow", "t%d r%d", t, round);
                logWarnW(logger.get(), tag.c_str(), L"t%d r%d %ls", t, round, L"wide");
                logger->info("virtual t%d r%d", t, round);
            }
        });
    }
    ::SetEvent(go);
    for (auto& thread : threads) {
        thread.join();
    }
    ::CloseHandle(go);
    logger.reset();

    const std::wregex record(
        LR"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d:\d\d\d \| \[(INFO|WARN)\] \| \d+ \| QEL \| (chan[A-H]) \| ([^|]*) \|  \|  \| \d+ \| (.*))");
    const std::wstring banner = testing_support::buildVersionMessage();
    const std::wregex message(LR"(Logging Level verbosity Set  to 4|t[0-7] r\d+( wide)?|virtual t[0-7] r\d+)");
    std::set<std::wstring> channelsSeen;
    // Each round should leave five records: two from configure, the banner and the level line, and
    // one from each logging call, so 8 * 150 * 5 = 6000.
    std::size_t count = 0;
    for (const auto& line : lines()) {
        std::wsmatch match;
        ASSERT_TRUE(std::regex_match(line, match, record)) << testing_support::toUtf8(line);
        EXPECT_TRUE(match[4].str() == banner || std::regex_match(match[4].str(), message))
            << testing_support::toUtf8(line);
        channelsSeen.insert(match[2].str());
        ++count;
    }
    // Threads of one process never lose records to each other: all arrive, whole.
    EXPECT_EQ(count, static_cast<std::size_t>(kThreads * kRounds * 5));
    EXPECT_GE(channelsSeen.size(), 2u);
}

}  // namespace
