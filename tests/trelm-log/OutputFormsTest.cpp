// Text, JSON and raw output and colour, on the same log.
#include "output/JsonWriter.h"
#include "ReaderRun.h"
#include "StandardFixture.h"
#include "text/JsonString.h"

#include <gtest/gtest.h>

namespace {

using namespace trelm_test;

// GoogleTest builds a new fixture object for each TEST_F, so each of these tests reads its own
// freshly written folder and cannot disturb another one.
class OutputForms : public ::testing::Test {
protected:
    void SetUp() override { writeStandardFixture(folder); }
    TempFolder folder;
};

// Code points before the message separator of a text line.
std::size_t messageColumn(const std::string& line) {
    const std::size_t at = line.find(" | ");
    std::size_t count = 0;
    for (std::size_t i = 0; i < at; ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a character counts
        // once however many bytes it takes. For C3 BC the first byte masks to C0 and counts, the
        // second masks to 80 and does not.
        count += (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
    }
    return count;
}

TEST_F(OutputForms, RawGivesTheDecodedLinesUnchanged) {
    const RunResult result = runReader({"--raw", folder.text()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.lines(), standardFixtureLines());
}

TEST_F(OutputForms, TextAlignsTheColumnsAndMarksOtherLines) {
    const RunResult result = runReader({folder.text()});
    ASSERT_EQ(result.exitCode, 0);
    const auto lines = result.lines();
    ASSERT_EQ(lines.size(), 10u);
    const std::string noComponent(22, ' ');
    EXPECT_EQ(lines[0], "09/30/21 23:50:00:000 INFO    100     1 QEL halvexEventDispatcher" + noComponent + " | record 1");
    EXPECT_EQ(lines[3], "10/02/21 07:59:30:500 ERROR   200     3 QEL Halvex5EventHandler   sender" + std::string(15, ' ') +
                            " | record 4 not installed");
    EXPECT_EQ(lines[6], std::string("[not a record] ") + kForeignLine);
    const std::size_t column = messageColumn(lines[0]);
    // Index 6 is left out because that line is not a record and has no columns; index 0 supplies
    // the column to compare with.
    for (std::size_t i : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 9u}) {
        EXPECT_EQ(messageColumn(lines[i]), column) << lines[i];
    }
    // The c and d are written as \x63 and \x64 because a hex escape takes every hex digit that
    // follows: a plain c after \xAF would be read as part of that escape.
    EXPECT_EQ(lines[5].substr(lines[5].find(" | ") + 3),
              "record 6 \xC3\xBCn\xC3\xAF\x63\xC3\xB8\x64\xC3\xA9 \xF0\x9F\x98\x80");
}

TEST_F(OutputForms, JsonWritesNamedFieldsWithEscapes) {
    const RunResult result = runReader({"--json", folder.text()});
    ASSERT_EQ(result.exitCode, 0);
    const auto lines = result.lines();
    ASSERT_EQ(lines.size(), 10u);
    // The machine field is expected to be the name of the folder that holds the log. The pid and
    // tid are strings, while the instance is a number.
    EXPECT_EQ(lines[0],
              R"({"time":"09/30/21 23:50:00:000","level":"INFO","pid":"100","tag":"QEL","channel":"halvexEventDispatcher",)"
              R"("component":"","text5":"","text6":"","tid":"1","message":"record 1","instance":1,"machine":")" +
                            folder.path().filename().u8string() + R"(","file":"Trelm 9-30-2021 23-59-59.log"})");
    EXPECT_NE(lines[4].find(R"("message":"record 5 payload <x a=\"1\"/>")"), std::string::npos) << lines[4];
    EXPECT_NE(lines[5].find("\"message\":\"record 6 \xC3\xBCn\xC3\xAF\x63\xC3\xB8\x64\xC3\xA9 \xF0\x9F\x98\x80\""),
              std::string::npos)
        << lines[5];
    EXPECT_EQ(lines[6], R"({"unparsed":"not a record at all","file":"Trelm.log"})");
    // The message holds a backslash and a letter here, not real line breaks, so JSON doubles the
    // backslash. The tab in record 8 is a real control character and becomes \t.
    EXPECT_NE(lines[7].find(R"("message":"record 7 \"quoted\" \\r\\n escaped \\ back")"), std::string::npos)
        << lines[7];
    EXPECT_NE(lines[8].find(R"("message":"record 8 tab\there")"), std::string::npos) << lines[8];
}

TEST(JsonText, ReplacesIllFormedUtf8AndEscapesControls) {
    struct Case {
        std::string text;
        std::string json;
    };
    // Literals are split before "b" because b is a hex digit and would join the escape. A cut
    // sequence such as E2 82 yields one replacement character, but ED A0 80 (a surrogate) and C0
    // AF (an overlong form) can start no valid character, so they yield one per byte: three and
    // two.
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"a\"b\\c", "a\\\"b\\\\c"},
        {std::string("\x01\x1f\b\f\n\r\t", 7), "\\u0001\\u001f\\b\\f\\n\\r\\t"},
        {"\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xC3", "\xEF\xBF\xBD"},
        {"a\xE2\x82" "b", "a\xEF\xBF\xBD" "b"},  // one for the whole cut sequence
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        std::string out;
        // The function appends, so each case starts from an empty string.
        text::appendJsonEscaped(out, c.text);
        EXPECT_EQ(out, c.json) << c.text;
    }
}

// An explicit always or never outranks both the terminal and the no-colour setting; auto gives
// colour just when there is a terminal and no-colour is off.
TEST_F(OutputForms, ColourFollowsTheChoiceTheTerminalAndNoColor) {
    struct Case {
        const char* choice;
        bool terminal;
        bool noColour;
        bool coloured;
    };
    const std::vector<Case> cases = {
        {"--color=always", false, true, true}, {"--color=never", true, false, false},
        {"--color=auto", true, false, true},   {"--color=auto", true, true, false},
        {"--color=auto", false, false, false},
    };
    for (const auto& c : cases) {
        TestPlatform platform;
        platform.terminal = c.terminal;
        platform.noColour = c.noColour;
        const RunResult result = runReader({c.choice, folder.text()}, platform);
        ASSERT_EQ(result.exitCode, 0);
        const auto lines = result.lines();
        EXPECT_EQ(lines[3].rfind("\x1b[31m", 0) == 0, c.coloured) << c.choice << " terminal " << c.terminal;
        EXPECT_EQ(result.out.find('\x1b') != std::string::npos, c.coloured) << c.choice;
    }
    // Colour never reaches the machine-readable forms.
    TestPlatform terminal;
    terminal.terminal = true;
    // The strongest case for colour, a terminal together with --color=always, must still leave
    // JSON without escapes.
    EXPECT_EQ(runReader({"--json", "--color=always", folder.text()}, terminal).out.find('\x1b'), std::string::npos);
}

}  // namespace
