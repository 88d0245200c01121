#include "AnnouncingWaiter.h"
#include "LogFileFixture.h"
#include "PinnedValues.h"
#include "UtcTimeZone.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/RecordText.h"
#include "platform/TextConversion.h"

#include <windows.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>
#include <algorithm>
#include <thread>

namespace {

using testing_support::readBytes;

// 2021-01-21 13:45:07.123 UTC; the tests run in UTC.
constexpr std::uint64_t kStampMs = 1611236707123ULL;

std::wstring threadId() { return std::to_wstring(::GetCurrentThreadId()); }

class RecordTest : public LogFileTest {
protected:
    void SetUp() override { target = openTarget(); }

    std::wstring onlyLine() {
        target->uninitialize();
        const auto all = lines();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? std::wstring() : all[0];
    }

    // Writes through the formatting path, as the logger's virtual operations do.
    void writeFormattedWide(const wchar_t* format, ...) {
        va_list args;
        va_start(args, format);
        target->writeWide(30, L"812", L"QEL", L"chan", nullptr, nullptr, nullptr, format, &args, kStampMs);
        va_end(args);
    }
    void writeFormattedNarrow(const char* format, ...) {
        va_list args;
        va_start(args, format);
        target->writeNarrow(30, L"812", L"QEL", L"chan", nullptr, nullptr, nullptr, format, &args, kStampMs);
        va_end(args);
    }

    std::unique_ptr<yarv::LogTargetDefault> target;
};

TEST_F(RecordTest, LineIsWrittenBehindTheMarkWithItsLineEnd) {
    target->writeWide(30, L"812", L"QEL", L"chan", L"", L"", L"", L"hello", nullptr, kStampMs);
    target->uninitialize();
    const auto bytes = readBytes(logPath());
    const std::wstring expected = L"01/21/21 13:45:07:123 | [INFO] | 812 | QEL | chan |  |  |  | " + threadId() +
                                  L" | hello\r\n";
    ASSERT_EQ(bytes.size(), 2 + expected.size() * 2);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(bytes.data() + 2), expected.size()), expected);
}

TEST_F(RecordTest, RecordsBelowTheThresholdAreNotWritten) {
    ASSERT_EQ(target->level(), 30);
    write(*target, 29, L"below", kStampMs);
    write(*target, 30, L"equal", kStampMs);
    write(*target, 70, L"none", kStampMs);
    target->uninitialize();
    const auto all = lines();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(messageOf(all[0]), L"equal");
    EXPECT_EQ(messageOf(all[1]), L"none");
}

TEST_F(RecordTest, FilterComesBeforeTheTokenGuard) {
    write(*target, 10, L"eyJa.eyJb", kStampMs);
    target->selectLevel(10);  // no marker: back to the requested 10
    write(*target, 10, L"eyJa.eyJb", kStampMs);
    const std::wstring line = onlyLine();
    EXPECT_EQ(line.substr(24, 6), L"[WARN]");
}

TEST_F(RecordTest, FormattedMessagesAreCutAt4094Characters) {
    const std::wstring wide(5000, L'w');
    const std::string narrow(5000, 'n');
    writeFormattedWide(L"%ls", wide.c_str());
    writeFormattedNarrow("%s", narrow.c_str());
    writeFormattedWide(L"%ls", wide.substr(0, 4094).c_str());
    writeFormattedWide(L"%d%%|%ls", 42, L"x");
    target->uninitialize();
    const auto all = lines();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(messageOf(all[0]), wide.substr(0, 4094));
    EXPECT_EQ(messageOf(all[1]), std::wstring(4094, L'n'));
    EXPECT_EQ(messageOf(all[2]), wide.substr(0, 4094));
    EXPECT_EQ(messageOf(all[3]), L"42%|x");
}

TEST_F(RecordTest, LiteralMessagesHaveNoLimit) {
    const std::wstring big(100000, L'L');
    write(*target, 30, big.c_str(), kStampMs);
    EXPECT_EQ(messageOf(onlyLine()), big);
}

TEST_F(RecordTest, NarrowContextsAreConvertedFromUtf8) {
    target->writeNarrow(30, L"812", L"QEL", L"chan", nullptr, "k\xC3\xA4se", "bad \xC3", "m", nullptr, kStampMs);
    EXPECT_NE(onlyLine().find(L" | k\u00E4se | bad \uFFFD | "), std::wstring::npos);
}

TEST_F(RecordTest, CutInsideAMultiByteSequenceBecomesReplacement) {
    // 4093 ASCII bytes, then a two-byte character split by the 4094-byte cut.
    const std::string text = std::string(4093, 'a') + "\xC3\xA4";
    writeFormattedNarrow("%s", text.c_str());
    EXPECT_EQ(messageOf(onlyLine()), std::wstring(4093, L'a') + L"\uFFFD");
}

TEST(Utf8ToWide, ConvertsAndKeepsTheResultOnFailure) {
    std::wstring result = L"kept";
    EXPECT_FALSE(platform::utf8ToWide(nullptr, result));
    EXPECT_EQ(result, L"kept");
    EXPECT_TRUE(platform::utf8ToWide("", result));
    EXPECT_EQ(result, L"");
    EXPECT_TRUE(platform::utf8ToWide("\xE2\x82\xAC \xF0\x9F\x98\x80", result));
    EXPECT_EQ(result, L"\u20AC \U0001F600");
}

// Another thread owns the file's mutex until told to let go.
class MutexHolder {
public:
    explicit MutexHolder(const std::wstring& name)
        : thread_([this, name] {
              // An existing named mutex ignores the initial-owner flag: wait for it.
              HANDLE mutex = ::CreateMutexW(nullptr, FALSE, name.c_str());
              ::WaitForSingleObject(mutex, INFINITE);
              ::SetEvent(held_);
              ::WaitForSingleObject(release_, INFINITE);
              ::ReleaseMutex(mutex);
              ::CloseHandle(mutex);
          }) {
        ::WaitForSingleObject(held_, INFINITE);
    }
    ~MutexHolder() { release(); }
    void release() {
        if (thread_.joinable()) {
            ::SetEvent(release_);
            thread_.join();
        }
    }

private:
    HANDLE held_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread thread_;
};

TEST_F(RecordTest, RecordsDelayedByABusyFileFollowInOrderOnceItIsFree) {
    // One of them larger than a whole batch: it goes out alone, in its place.
    const std::wstring huge(yarv::targets::kBatchChars + 1000, L'h');
    {
        MutexHolder holder(bareName);
        write(*target, 30, L"delayed", kStampMs);
        write(*target, 30, huge.c_str(), kStampMs);
        write(*target, 30, L"delayed without waiting", kStampMs);
        EXPECT_TRUE(lines().empty());
    }
    clock.advanceTick(yarv::targets::kWaitBackoffMs);
    write(*target, 30, L"written", kStampMs);
    const auto all = lines();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(messageOf(all[0]), L"delayed");
    EXPECT_EQ(messageOf(all[1]), huge);
    EXPECT_EQ(messageOf(all[2]), L"delayed without waiting");
    EXPECT_EQ(messageOf(all[3]), L"written");
}

TEST_F(RecordTest, MutexFreeAtOnceIsTakenDuringTheBackoff) {
    {
        MutexHolder holder(bareName);
        write(*target, 30, L"delayed", kStampMs);
    }
    write(*target, 30, L"taken at once", kStampMs);
    const auto all = lines();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(messageOf(all[0]), L"delayed");
    EXPECT_EQ(messageOf(all[1]), L"taken at once");
}

// Waits until the log holds `count` lines, for the thread pool to write them.
std::vector<std::wstring> awaitLines(const std::wstring& path, std::size_t count) {
    std::vector<std::wstring> all;
    for (int i = 0; i < 1000 && (all = testing_support::logLines(path)).size() < count; ++i) {
        ::Sleep(10);
    }
    return all;
}

TEST_F(RecordTest, DelayedRecordsReachTheFileWithoutAnotherCall) {
    {
        MutexHolder holder(bareName);
        write(*target, 30, L"delayed", kStampMs);
        write(*target, 30, L"and this", kStampMs);
    }
    // No further call: the thread pool tries again after the back-off.
    const auto all = awaitLines(logPath(), 2);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(messageOf(all[0]), L"delayed");
    EXPECT_EQ(messageOf(all[1]), L"and this");
}

TEST_F(RecordTest, RecordsBeyondTheQueueBoundAreDroppedOldestFirstAndCounted) {
    constexpr unsigned kRecords = 250;  // of 10,000 characters: 2.5 million in all
    {
        MutexHolder holder(bareName);
        for (unsigned n = 0; n < kRecords; ++n) {
            const std::wstring text = std::to_wstring(n) + L" " + std::wstring(10000, L'q');
            write(*target, 30, text.c_str(), kStampMs);
        }
    }
    clock.advanceTick(yarv::targets::kWaitBackoffMs);
    write(*target, 30, L"after", kStampMs);

    const auto all = lines();
    ASSERT_GE(all.size(), 3u);
    const std::wstring warning = messageOf(all[0]);
    EXPECT_NE(all[0].find(L" | [WARN] | "), std::wstring::npos);
    unsigned dropped = 0;
    ASSERT_EQ(std::swscanf(warning.c_str(), L"The log file was busy: %u records of this process were dropped.",
                           &dropped), 1)
        << testing_support::toUtf8(warning);
    EXPECT_GT(dropped, 0u);
    // The newest records are kept, in order, and followed by the one that found the file free.
    ASSERT_EQ(all.size(), kRecords - dropped + 2);
    for (unsigned n = dropped; n < kRecords; ++n) {
        EXPECT_EQ(messageOf(all[n - dropped + 1]).substr(0, std::to_wstring(n).size() + 1), std::to_wstring(n) + L" ");
    }
    EXPECT_EQ(messageOf(all.back()), L"after");
}

TEST_F(LogFileTest, MutexThatCannotBeHadIsTriedAgainAndItsSilenceIsTold) {
    // An event holds the mutex's name: no mutex of that name can be had.
    platform::UniqueHandle squatter(::CreateEventW(nullptr, TRUE, FALSE, bareName.c_str()));
    auto target = openTarget();
    for (int n = 0; n < 3; ++n) {
        write(*target, 30, L"dropped");
    }
    EXPECT_TRUE(lines().empty());
    squatter.reset();
    clock.advanceTick(yarv::targets::kMutexRetryMs);
    write(*target, 30, L"written again");
    target->uninitialize();
    const auto all = lines();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NE(all[0].find(L" | [WARN] | "), std::wstring::npos);
    EXPECT_EQ(messageOf(all[0]), L"The log's mutex could not be used for 60 s: 3 records of this process were dropped.");
    EXPECT_EQ(messageOf(all[1]), L"written again");
}

TEST_F(LogFileTest, NewFileMadeWhileTheMutexIsBusyGetsItsMarkWithTheFirstRecord) {
    std::unique_ptr<yarv::LogTargetDefault> target;
    {
        MutexHolder holder(bareName);
        target = placedTarget();
        // No mark outside the mutex: a peer's first record could land on it.
        EXPECT_EQ(testing_support::fileSize(logPath()), 0);
        ASSERT_TRUE(target->initialize());
    }
    write(*target, 30, L"first");
    target->uninitialize();
    const auto bytes = readBytes(logPath());
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    const auto all = lines();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(messageOf(all[0]), L"first");
}

// A log one byte short of the limit is left as it is; one of the limit is
// copied to its dated backup and emptied, as the target comes up.
TEST_F(LogFileTest, LogIsBackedUpFromTheLimitOnAndNotBefore) {
    constexpr long long kLimit = testing_support::kPinnedLogLimitBytes;
    const std::wstring backup = temp.file(bareName.substr(0, bareName.size() - 4) + L" 1-21-2021 15-04-05.log");
    testing_support::writeBytes(logPath(), kMarkOnly);
    testing_support::setFileSize(logPath(), kLimit - 1);
    openTarget()->uninitialize();
    EXPECT_TRUE(testing_support::filesMatching(temp.path(), backupPattern()).empty());
    EXPECT_EQ(testing_support::fileSize(logPath()), kLimit - 1);

    testing_support::setFileSize(logPath(), kLimit);
    auto target = openTarget();
    ASSERT_TRUE(awaitRotation(*target, backup)) << "a log of the limit was not backed up";
    EXPECT_EQ(testing_support::fileSize(backup), kLimit);
    EXPECT_LT(testing_support::fileSize(logPath()), kLimit);
}

TEST_F(LogFileTest, BusyMutexAtInitializeSkipsOnlyTheSizeCheck) {
    auto target = placedTarget();
    testing_support::setFileSize(logPath(), testing_support::kPinnedLogLimitBytes);
    {
        MutexHolder holder(bareName);
        ASSERT_TRUE(target->initialize());
    }
    EXPECT_TRUE(testing_support::filesMatching(temp.path(), L"* *.log").empty());
    write(*target, 30, L"still written");
    target->uninitialize();
    EXPECT_EQ(messageOf(lines().back()), L"still written");
}

struct WriterCall {
    yarv::LogTargetDefault* target;
    const wchar_t* text;
    AnnouncingWaiter* waiter;
    std::atomic<bool> returned{false};
};

DWORD WINAPI writeOnce(void* argument) {
    auto* call = static_cast<WriterCall*>(argument);
    call->waiter->announceThread = ::GetCurrentThreadId();
    call->target->writeWide(30, L"812", L"QEL", L"chan", nullptr, nullptr, nullptr, call->text, nullptr, kStampMs);
    call->returned = true;
    return 0;
}

class EndedWriterTest : public RecordTest {
protected:
    // Ends a thread while it waits for the mutex as the process's writer,
    // its record queued. The next call must write, the ended writer's record too.
    void endTheWriterInsideItsCall() {
        AnnouncingWaiter waiter;
        target->uninitialize();
        target = std::make_unique<yarv::LogTargetDefault>(clock, waiter);
        target->setName(L"QEL");
        ASSERT_TRUE(target->setLogFile(L"", bareName));
        ASSERT_TRUE(target->initialize());
        waiter.waiting.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        WriterCall call{target.get(), L"ended writer", &waiter};
        {
            MutexHolder holder(bareName);
            platform::UniqueHandle thread(::CreateThread(nullptr, 0, &writeOnce, &call, 0, nullptr));
            ASSERT_TRUE(thread.valid());
            ASSERT_EQ(::WaitForSingleObject(waiter.waiting.get(), 30000), WAIT_OBJECT_0);
            ::TerminateThread(thread.get(), 1);
            ::WaitForSingleObject(thread.get(), INFINITE);
        }
        ASSERT_FALSE(call.returned);
        clock.advanceTick(yarv::targets::kWriterStaleMs);
        write(*target, 30, L"next", kStampMs);
        target->uninitialize();
        target.reset();  // before its waiter goes
        const auto all = lines();
        ASSERT_GE(all.size(), 2u) << "the next call wrote nothing: the ended thread kept the role";
        EXPECT_EQ(messageOf(all[all.size() - 2]), L"ended writer");
        EXPECT_EQ(messageOf(all.back()), L"next");
    }
};

TEST_F(EndedWriterTest, WriterThreadEndedInsideItsCallDoesNotKeepTheRole) { endTheWriterInsideItsCall(); }

// The same in a process of its own (log_peer), with the ended writer's id
// given to a live thread where the system does so. (Not in this suite's own
// process: there no ended thread's id was given again in 3,000 threads, as
// if something of the suite's kept a handle of every thread.) The role holds the writer's thread by a handle of its own, which
// keeps the id from being given away; by the id alone, the live thread of
// the same id would keep the role for good.
TEST_F(RecordTest, WriterThreadEndedInsideItsCallDoesNotKeepTheRoleThroughAThreadGivenItsId) {
    target->uninitialize();
    testing_support::ChildProcess peer(L"log_peer.exe", {L"end-the-writer", bareName});
    EXPECT_EQ(peer.wait(), 0);
    const auto all = lines();
    ASSERT_GE(all.size(), 2u) << "the next call wrote nothing: the ended thread kept the role";
    EXPECT_EQ(messageOf(all[all.size() - 2]), L"ended writer");
    EXPECT_EQ(messageOf(all.back()), L"next");
}

}  // namespace
