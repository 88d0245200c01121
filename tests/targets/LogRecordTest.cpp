#include "LogFileFixture.h"
#include "logging/targets/RecordText.h"

#include <windows.h>

#include <clocale>
#include <cstdarg>
#include <cwchar>
#include <string>
#include <thread>

namespace {

using testing_support::readBytes;

// 2021-01-21 13:45:07.123 UTC; the tests run with TZ=UTC.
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

TEST_F(RecordTest, LineLayoutIsExact) {
    target->writeWide(30, L"812", L"QEL", L"chan", L"", L"", L"", L"hello", nullptr, kStampMs);
    target->uninitialize();
    const auto bytes = readBytes(logPath());
    const std::wstring expected = L"01/21/21 13:45:07:123 | [INFO] | 812 | QEL | chan |  |  |  | " + threadId() +
                                  L" | hello\r\n";
    ASSERT_EQ(bytes.size(), 2 + expected.size() * 2);
    EXPECT_EQ(bytes[0], 0xFF);
    EXPECT_EQ(bytes[1], 0xFE);
    EXPECT_EQ(testing_support::logLines(bytes).at(0) + L"\r\n", expected);
    EXPECT_EQ(bytes[bytes.size() - 4], 0x0D);
    EXPECT_EQ(bytes[bytes.size() - 2], 0x0A);
}

// Sets the C runtime's locale, which the host shares with the DLL, for one test.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name) : previous_(std::setlocale(LC_ALL, nullptr)) {
        set_ = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, previous_.c_str()); }
    bool set() const { return set_; }

private:
    std::string previous_;
    bool set_ = false;
};

TEST_F(RecordTest, TimestampIsTheSameWhateverLocaleTheHostSets) {
    {
        ScopedLocale german("German");
        if (!german.set()) {
            GTEST_SKIP() << "no German locale here";
        }
        write(*target, 30, L"under a host locale", kStampMs);
    }
    EXPECT_EQ(onlyLine().substr(0, 21), L"01/21/21 13:45:07:123");
}

TEST_F(RecordTest, AllContextsNullGiveSevenSeparators) {
    target->writeWide(30, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, L"", nullptr, kStampMs);
    EXPECT_EQ(onlyLine(), L"01/21/21 13:45:07:123 | [INFO] |  |  |  |  |  |  | " + threadId() + L" | ");
}

TEST_F(RecordTest, MillisecondsAlwaysShowThreeDigits) {
    write(*target, 30, L"a", 1611236707005ULL);
    write(*target, 30, L"b", 1611236708000ULL);
    target->uninitialize();
    const auto all = lines();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].substr(0, 21), L"01/21/21 13:45:07:005");
    EXPECT_EQ(all[1].substr(0, 21), L"01/21/21 13:45:08:000");
}

TEST_F(RecordTest, LevelFilterAndLevelNames) {
    ASSERT_EQ(target->level(), 30);
    const std::int64_t before = target->lastRecordTime();
    write(*target, 29, L"below", kStampMs);
    EXPECT_EQ(target->lastRecordTime(), before);
    write(*target, 30, L"equal", kStampMs);
    write(*target, 35, L"between", kStampMs);
    write(*target, 70, L"none", kStampMs);
    write(*target, 71, L"above", kStampMs);
    write(*target, 60, L"fatal", kStampMs);
    target->uninitialize();
    const auto all = lines();
    ASSERT_EQ(all.size(), 5u);
    const wchar_t* names[] = {L"[INFO]", L"[ALL]", L"[NONE]", L"[ALL]", L"[FATAL]"};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].substr(24, std::wcslen(names[i])), names[i]) << i;
    }
    for (std::int32_t level : {10, 20, 40, 50}) {
        EXPECT_NE(yarv::levelName(level), L"ALL");
    }
    EXPECT_EQ(yarv::levelName(0), L"ALL");
    EXPECT_EQ(yarv::levelName(-10), L"ALL");
}

struct TokenCase {
    const char* label;
    const wchar_t* message;
    bool replaced;
};

class TokenGuardTest : public RecordTest, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(TokenGuardTest, OnlyTwoJoinedJsonPartsAreReplaced) {
    // The same message through the wide and the narrow path.
    const std::wstring wide = GetParam().message;
    const std::string narrow(wide.begin(), wide.end());
    target->writeWide(30, L"812", L"QEL", L"chan", nullptr, nullptr, nullptr, wide.c_str(), nullptr, kStampMs);
    target->writeNarrow(30, L"812", L"QEL", L"chan", nullptr, nullptr, nullptr, narrow.c_str(), nullptr, kStampMs);
    target->uninitialize();
    const auto all = lines();
    ASSERT_EQ(all.size(), 2u);
    for (const std::wstring& line : all) {
        if (GetParam().replaced) {
            EXPECT_EQ(line.substr(24, 6), L"[WARN]");
            EXPECT_EQ(messageOf(line), L"Found access/device token. Log skipped.");
            EXPECT_EQ(line.substr(0, 21), L"01/21/21 13:45:07:123");
            EXPECT_NE(line.find(L"| 812 | QEL | chan |"), std::wstring::npos);
        } else {
            EXPECT_EQ(line.substr(24, 6), L"[INFO]");
            EXPECT_EQ(messageOf(line), wide);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Messages, TokenGuardTest,
    ::testing::Values(TokenCase{"jwt", L"Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig", true},
                      TokenCase{"parts_apart", L"eyJ then later .eyJ", true},
                      TokenCase{"dot_only_before_first", L"x.eyJabc", false},
                      TokenCase{"capitals", L"EYJabc.EYJdef", false},
                      TokenCase{"one_part", L"eyJhbGciOiJIUzI1NiJ9", false}),
    [](const ::testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.label); });

TEST_F(RecordTest, TokenInAContextIsWrittenUnchanged) {
    target->writeWide(30, L"eyJa.eyJb", L"QEL", L"chan", nullptr, nullptr, nullptr, L"plain", nullptr, kStampMs);
    const std::wstring line = onlyLine();
    EXPECT_NE(line.find(L"| eyJa.eyJb |"), std::wstring::npos);
    EXPECT_EQ(messageOf(line), L"plain");
}

TEST_F(RecordTest, FilterComesBeforeTheTokenGuard) {
    write(*target, 10, L"eyJa.eyJb", kStampMs);
    target->selectLevel(10);  // no marker: back to the requested 10
    write(*target, 10, L"eyJa.eyJb", kStampMs);
    const std::wstring line = onlyLine();
    EXPECT_EQ(line.substr(24, 6), L"[WARN]");
}

TEST_F(RecordTest, LiteralMessagesAreNotInterpreted) {
    write(*target, 30, L"100% %s %d %n", kStampMs);
    EXPECT_EQ(messageOf(onlyLine()), L"100% %s %d %n");
}

TEST_F(RecordTest, LineBreaksInTextsAreWrittenAsEscapes) {
    target->writeWide(30, L"812", L"QEL", L"ch\nan", nullptr, nullptr, nullptr,
                      L"first\r\n01/01/21 00:00:00:000 | [ERROR] | forged\rend\n", nullptr, kStampMs);
    const std::wstring line = onlyLine();
    EXPECT_EQ(messageOf(line), L"first\\r\\n01/01/21 00:00:00:000 | [ERROR] | forged\\rend\\n");
    EXPECT_NE(line.find(L"| ch\\nan |"), std::wstring::npos);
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

TEST_F(RecordTest, NarrowTextsAreConvertedFromUtf8) {
    target->writeNarrow(30, L"812", L"QEL", L"chan", nullptr, "k\xC3\xA4se", nullptr,
                        "bad \xC3 byte \xFF end", nullptr, kStampMs);
    const std::wstring line = onlyLine();
    EXPECT_NE(line.find(L" | k\u00E4se |  | "), std::wstring::npos);
    EXPECT_EQ(messageOf(line), L"bad \uFFFD byte \uFFFD end");
}

struct NarrowCase {
    const char* label;
    const char* message;
    const wchar_t* shown;
};

class NarrowMessageTest : public RecordTest, public ::testing::WithParamInterface<NarrowCase> {};

TEST_P(NarrowMessageTest, IsShownAsItsWideForm) {
    target->writeNarrow(30, L"812", L"QEL", L"chan", nullptr, nullptr, nullptr, GetParam().message, nullptr,
                        kStampMs);
    EXPECT_EQ(messageOf(onlyLine()), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NarrowMessageTest,
    ::testing::Values(NarrowCase{"ascii", "plain text", L"plain text"},
                      NarrowCase{"line_breaks", "a\r\nb\rc\n", L"a\\r\\nb\\rc\\n"},
                      NarrowCase{"non_ascii_after_a_break", "x\ny \xE2\x82\xAC\r", L"x\\ny \u20AC\\r"},
                      NarrowCase{"non_ascii_first", "\xC3\xA4", L"\u00E4"},
                      NarrowCase{"empty", "", L""},
                      NarrowCase{"null", nullptr, L""}),
    [](const ::testing::TestParamInfo<NarrowCase>& info) { return std::string(info.param.label); });

TEST_F(RecordTest, CutInsideAMultiByteSequenceBecomesReplacement) {
    // 4093 ASCII bytes, then a two-byte character split by the 4094-byte cut.
    const std::string text = std::string(4093, 'a') + "\xC3\xA4";
    writeFormattedNarrow("%s", text.c_str());
    EXPECT_EQ(messageOf(onlyLine()), std::wstring(4093, L'a') + L"\uFFFD");
}

TEST(Utf8ToWide, ConvertsAndKeepsTheResultOnFailure) {
    std::wstring result = L"kept";
    EXPECT_FALSE(yarv::utf8ToWide(nullptr, result));
    EXPECT_EQ(result, L"kept");
    EXPECT_TRUE(yarv::utf8ToWide("", result));
    EXPECT_EQ(result, L"");
    EXPECT_TRUE(yarv::utf8ToWide("\xE2\x82\xAC \xF0\x9F\x98\x80", result));
    EXPECT_EQ(result, L"\u20AC \U0001F600");
}

TEST_F(RecordTest, TargetWithoutMutexDropsEverything) {
    yarv::LogTargetDefault unopened(clock);
    unopened.setLogFile(L"", bareName);
    EXPECT_TRUE(unopened.writeWide(30, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, L"x", nullptr, 0));
    EXPECT_FALSE(unopened.usesMutex());
    target->uninitialize();
    EXPECT_TRUE(lines().empty());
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

TEST_F(RecordTest, TimedOutWaitKeepsTheRecordsAndBacksOffForOneSecond) {
    MutexHolder holder(bareName);
    EXPECT_EQ(target->recordWaitTimeoutMs(), 5u);
    write(*target, 30, L"delayed", kStampMs);
    EXPECT_TRUE(target->usesMutex());
    EXPECT_EQ(target->recordWaitTimeoutMs(), 0u);
    write(*target, 30, L"delayed without waiting", kStampMs);
    EXPECT_GT(target->queuedChars(), 0u);
    EXPECT_TRUE(lines().empty());
    clock.advanceTick(999);
    EXPECT_EQ(target->recordWaitTimeoutMs(), 0u);
    clock.advanceTick(1);
    EXPECT_EQ(target->recordWaitTimeoutMs(), 5u);

    holder.release();
    write(*target, 30, L"written", kStampMs);
    EXPECT_EQ(target->queuedChars(), 0u);
    const auto all = lines();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(messageOf(all[0]), L"delayed");
    EXPECT_EQ(messageOf(all[1]), L"delayed without waiting");
    EXPECT_EQ(messageOf(all[2]), L"written");
}

TEST_F(RecordTest, MutexFreeAtOnceIsTakenDuringTheBackoff) {
    {
        MutexHolder holder(bareName);
        write(*target, 30, L"delayed", kStampMs);
    }
    EXPECT_EQ(target->recordWaitTimeoutMs(), 0u);
    write(*target, 30, L"taken at once", kStampMs);
    const auto all = lines();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(messageOf(all[0]), L"delayed");
    EXPECT_EQ(messageOf(all[1]), L"taken at once");
}

TEST_F(RecordTest, RecordsBeyondTheQueueBoundAreDroppedOldestFirstAndCounted) {
    constexpr unsigned kRecords = 250;  // of 10,000 characters: 2.5 million in all
    {
        MutexHolder holder(bareName);
        for (unsigned n = 0; n < kRecords; ++n) {
            const std::wstring text = std::to_wstring(n) + L" " + std::wstring(10000, L'q');
            write(*target, 30, text.c_str(), kStampMs);
        }
        EXPECT_LE(target->queuedChars(), yarv::targets::kQueueBoundChars);
    }
    clock.advanceTick(1000);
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

TEST_F(LogFileTest, BusyMutexAtInitializeSkipsOnlyTheSizeCheck) {
    auto target = placedTarget();
    testing_support::setFileSize(logPath(), 10485760);
    {
        MutexHolder holder(bareName);
        ASSERT_TRUE(target->initialize());
    }
    EXPECT_TRUE(target->usesMutex());
    EXPECT_TRUE(testing_support::filesMatching(temp.path(), L"* *.log").empty());
    write(*target, 30, L"still written");
    target->uninitialize();
    EXPECT_EQ(messageOf(lines().back()), L"still written");
}

}  // namespace
