/*
 * Drives a Logger through its free functions and its virtual interface, then reads the log file
 * back and compares lines. Nothing is enabled until configure runs; it takes the threshold from
 * the marker files present at that moment and, given a channel, writes two banner lines. Hence the
 * line counts start at two per such call, and a test's first own record is at index 2. A record
 * has to pass the logger's flag and then the target's level before it reaches the file.
 */
#include "LoggerFixture.h"

namespace {

struct ThresholdCase {
    const char* label;
    const wchar_t* marker;  // null: none
    // The target's level: 10 lets trace through, 20 starts at debug and 30 at info.
    std::int32_t threshold;
    bool trace, debug;      // info to fatal are always on
};

class ThresholdTest : public LoggerTest, public ::testing::WithParamInterface<ThresholdCase> {};

TEST_P(ThresholdTest, ConfigureRaisesTheFlagsTheThresholdAllows) {
    if (GetParam().marker != nullptr) {
        createMarker(GetParam().marker);
    }
    makeLogger();
    EXPECT_FALSE(logger->infoEnabled());  // nothing before configure
    logger->configure("chan");
    EXPECT_EQ(logger->defaultTarget()->level(), GetParam().threshold);
    EXPECT_EQ(logger->traceEnabled(), GetParam().trace);
    EXPECT_EQ(logger->debugEnabled(), GetParam().debug);
    EXPECT_TRUE(logger->infoEnabled());
    EXPECT_TRUE(logger->warnEnabled());
    EXPECT_TRUE(logger->errorEnabled());
    EXPECT_TRUE(logger->fatalEnabled());

    logTraceA(logger.get(), "c", "trace narrow");
    logTraceW(logger.get(), L"c", L"trace wide");
    logInfoA(logger.get(), "c", "info");
    logWarnW(logger.get(), L"c", L"warn");
    logErrorA(logger.get(), "c", "error narrow");
    logErrorW(logger.get(), L"c", L"error wide");
    const auto all = lines();
    // Two banner lines, two trace records if tracing is on, then info, warn and two errors: eight
    // lines with trace, six without. No debug record is sent, so the debug cases also give six.
    const std::size_t expected = 2 + (GetParam().trace ? 2 : 0) + 4;
    EXPECT_EQ(all.size(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Markers, ThresholdTest,
    ::testing::Values(ThresholdCase{"none", nullptr, 30, false, false},
                      ThresholdCase{"log_trace", L"Trelm.trace", 10, true, true},
                      ThresholdCase{"log_debug", L"Trelm.debug", 20, false, true},
                      ThresholdCase{"qel_trace", L"qel.trace", 10, true, true},
                      ThresholdCase{"qel_debug", L"qel.debug", 20, false, true}),
    [](const ::testing::TestParamInfo<ThresholdCase>& info) { return std::string(info.param.label); });

// Configuring again lowers the target's level but does not clear a flag already raised. The trace
// call therefore passes the logger's check and is stopped at the target.
TEST_F(LoggerTest, TraceFlagOutlivesItsMarkerAndTheTargetDropsTheRecord) {
    createMarker(L"Trelm.trace");
    makeLogger();
    logger->configure("chan");
    ASSERT_TRUE(logger->traceEnabled());
    ::DeleteFileW(temp.file(L"Trelm.trace").c_str());
    logger->configure("chan");
    EXPECT_EQ(logger->defaultTarget()->level(), 30);
    EXPECT_TRUE(logger->traceEnabled());
    logTraceA(logger.get(), "c", "formatted, then dropped");
    for (const auto& line : lines()) {
        EXPECT_EQ(line.find(L"[TRACE]"), std::wstring::npos);
    }
    EXPECT_EQ(lines().size(), 4u);  // the banner lines of both calls
}

TEST_F(LoggerTest, EveryConfigureWritesTheTwoBannerLinesAtInfo) {
    for (const bool tracing : {false, true}) {
        if (tracing) {
            createMarker(L"qel.trace");
        }
        makeLogger();
        logger->configure("Halvex5EventHandler");
        // Destroying the logger closes the log, so that it can be deleted below and the next round
        // starts with an empty file.
        logger.reset();
        const auto all = lines();
        ASSERT_EQ(all.size(), 2u);
        // The channel appears twice because the banner uses it as the record's first context as
        // well.
        const std::wstring contexts = L" | [INFO] | " + pid() + L" | QEL | Halvex5EventHandler | Halvex5EventHandler |  |  | " + tid();
        EXPECT_EQ(withoutTimestamp(all[0]), contexts + L" | " + testing_support::buildVersionMessage());
        // The number is 4 in both rounds, with or without the trace marker.
        EXPECT_EQ(withoutTimestamp(all[1]), contexts + L" | Logging Level verbosity Set  to 4");
        ::DeleteFileW(temp.file(L"Trelm.log").c_str());
    }
}

TEST_F(LoggerTest, NullChannelRaisesFlagsButWritesNoBanner) {
    makeLogger();
    logger->configure("first");
    logger->configure(nullptr);
    EXPECT_EQ(logger->channel(), L"first");
    logInfoA(logger.get(), "c", "still first");
    const auto all = lines();
    // Two banner lines from the first configure and one record; the null call adds no line and
    // keeps the old channel.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_NE(all[2].find(L"| QEL | first | c |"), std::wstring::npos);
}

TEST_F(LoggerTest, MessagesOfTheFreeFunctionsAreCutAt1022Characters) {
    makeLogger();
    logger->configure("chan");
    const std::string narrow1022(1022, 'a');
    const std::string narrow1023(1023, 'b');
    const std::wstring wide1030(1030, L'c');
    logInfoA(logger.get(), "c", "%s", narrow1022.c_str());
    logInfoA(logger.get(), "c", "%s", narrow1023.c_str());
    logWarnW(logger.get(), L"c", L"%ls", wide1030.c_str());
    const auto all = lines();
    ASSERT_EQ(all.size(), 5u);
    // 1025 is the separator's three characters plus 1022 of text. The first message just fits, the
    // second loses one character and the third eight. Finding the separator right before the text
    // proves that no more than 1022 were kept.
    EXPECT_EQ(all[2].substr(all[2].size() - 1025), L" | " + std::wstring(1022, L'a'));
    EXPECT_EQ(all[3].substr(all[3].size() - 1025), L" | " + std::wstring(1022, L'b'));
    EXPECT_EQ(all[4].substr(all[4].size() - 1025), L" | " + std::wstring(1022, L'c'));
}

TEST_F(LoggerTest, FormattedTextIsWrittenLiterally) {
    makeLogger();
    logger->configure("chan");
    // The argument itself holds format specifiers. If the finished text were used as a format
    // again, they would be expanded with arguments that do not exist.
    logInfoA(logger.get(), "c", "payload: %s", "<a>100%d %s%n</a>");
    logErrorW(logger.get(), L"c", L"code %d, %s", -7, L"50%s");
    const auto all = lines();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[2].substr(all[2].find(L"payload")), L"payload: <a>100%d %s%n</a>");
    EXPECT_EQ(all[3].substr(all[3].find(L"code")), L"code -7, 50%s");
    EXPECT_NE(all[3].find(L"[ERROR]"), std::wstring::npos);
}

TEST_F(LoggerTest, NarrowChannelNamesAreConvertedFromUtf8) {
    makeLogger();
    logger->configure("Kan\xC3\xA4l");
    // The literal is split before the e because a hex escape takes in every hex digit that
    // follows, and e is one. The bytes C3 A4 become U+00E4, and E2 82 AC become U+20AC.
    logInfoA(logger.get(), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "hello");
    const auto all = lines();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_NE(all[0].find(L"| QEL | Kan\u00E4l | Kan\u00E4l |"), std::wstring::npos);
    EXPECT_NE(all[2].find(L"| QEL | Kan\u00E4l | Gr\u00FC\u00DFe \u20AC |  |  | "), std::wstring::npos);
}

TEST_F(LoggerTest, VirtualOperationsHandOnLevelContextsAndArguments) {
    createMarker(L"qel.trace");
    makeLogger();
    logger->configure("chan");
    yarv::AbstractLogger& base = *logger;
    // The casts pick the narrow or the wide overload, which a bare nullptr would leave ambiguous.
    // A null message writes nothing, while a null context further down is written as an empty
    // column.
    base.trace(static_cast<const char*>(nullptr));  // nothing
    base.trace("t %d", 1);
    base.debug(L"d %s", L"wide");
    base.info("i %s", "narrow");
    base.warn(static_cast<const char*>(nullptr), "w");
    base.error(L"ctx5", L"e");
    base.fatal("ctx5", "f");
    // The level is passed as a plain number: 35 is labelled ALL and 70 NONE in the lines expected
    // below.
    base.log(35, "five", "six", "l %d%%", 9);
    base.log(70, static_cast<const wchar_t*>(nullptr), L"six", L"n");
    const auto all = lines();
    // Two banner lines and eight records; the call with a null message is the one that adds none.
    ASSERT_EQ(all.size(), 10u);
    const std::wstring head = L" | " + pid() + L" | QEL | chan |  | ";
    const std::wstring expected[] = {
        L" | [TRACE]" + head + L" |  | " + tid() + L" | t 1",
        L" | [DEBUG]" + head + L" |  | " + tid() + L" | d wide",
        L" | [INFO]" + head + L" |  | " + tid() + L" | i narrow",
        L" | [WARN]" + head + L" |  | " + tid() + L" | w",
        L" | [ERROR]" + head + L"ctx5 |  | " + tid() + L" | e",
        L" | [FATAL]" + head + L"ctx5 |  | " + tid() + L" | f",
        L" | [ALL]" + head + L"five | six | " + tid() + L" | l 9%",
        L" | [NONE]" + head + L" | six | " + tid() + L" | n",
    };
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(withoutTimestamp(all[i + 2]), expected[i]) << i;
    }
}

TEST_F(LoggerTest, DestructionRemovesAndClosesTheDefaultTarget) {
    makeLogger();
    yarv::LogTargetBase* target = logger->defaultTarget();
    const auto registered = getLogTargetRegistry()->targetsOf(L"QEL");
    // The registry is shared by the whole process and may hold other targets, so this one is
    // counted instead of checking the list's size. After the reset the pointer serves only as an
    // address to compare and must not be dereferenced.
    EXPECT_EQ(std::count(registered.begin(), registered.end(), target), 1);
    EXPECT_EQ(target->registrations(), 1);
    logger.reset();
    const auto after = getLogTargetRegistry()->targetsOf(L"QEL");
    EXPECT_EQ(std::count(after.begin(), after.end(), target), 0);
    // The rename succeeds only if the logger's destruction has closed the file.
    EXPECT_TRUE(::MoveFileW(temp.file(L"Trelm.log").c_str(), temp.file(L"moved.log").c_str()));
}

TEST_F(LoggerTest, ProcessWideLoggerIsBuiltOnceAndRegisteredOnce) {
    Logger* first = getLogger();
    Logger* second = getLogger();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // The second getLogger call has not registered the target again.
    EXPECT_EQ(first->defaultTarget()->registrations(), 1);
    EXPECT_EQ(first->defaultTarget()->name(), L"QEL");
    EXPECT_EQ(first->defaultTarget()->fileName(), L"Trelm.log");
}

}  // namespace
