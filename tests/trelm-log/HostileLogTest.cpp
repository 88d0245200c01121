// A customer's log is untrusted: hostile records as a table, each through
// the whole program, none of which may crash it, hold it up, reach the
// terminal, run in a shell or be cut in the middle of a character or line.
#include "logformat/LogTime.h"
#include "output/ShellQuote.h"
#include "pagedata/HtmlPage.h"
#include "ReaderRun.h"
#include "StandardFixture.h"

#include <gtest/gtest.h>

namespace {

using namespace trelm_test;

// A test states the fields of its records only: recordLine makes a line of each and logBytes turns
// the lines, in the order given, into the bytes of the file.
std::string logOf(const std::vector<RecordFields>& records) {
    std::vector<std::string> lines;
    for (const auto& r : records) lines.push_back(recordLine(r));
    return logBytes(lines);
}

// The other fields keep the defaults of RecordFields, so that a record differs from an ordinary
// one by its message alone.
RecordFields withMessage(std::string message) {
    RecordFields fields;
    fields.message = std::move(message);
    return fields;
}

// Tests the form of each sequence, a lead byte and the right number of continuation bytes behind
// it, which is what a cut inside a character breaks. An empty text passes.
bool isUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The high bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4
        // is 14, so three. A continuation byte such as 0xBC fits no case and gets 0, which is
        // refused below.
        const std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Checked before the loop reads ahead: a character cut off by the end of the text fails
        // here instead of being read past it.
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

TEST(HostileLog, LongRepeatsNeitherCrashNorHoldUpTheRegex) {
    TempFolder folder;
    // Thirty thousand digits would take a matcher that recurses for each character very deep; the
    // runs of one letter are for the nested repeats below, where a backtracking matcher can try
    // exponentially many ways to split them.
    writeFile(folder / "Trelm.log", logOf({withMessage("error code " + std::string(30000, '7')),
                                           withMessage(std::string(131, 'a')), withMessage(std::string(16000, 'a'))}));
    // Here lines is the number of records the pattern must find: both runs of the letter a end as
    // the second pattern wants, while the last two patterns need a b behind an a and must give up
    // without a match.
    const struct {
        std::vector<std::string> arguments;
        std::size_t lines;
    } cases[] = {
        {{"--grep", "error code [0-9]+", "--regex"}, 1},
        {{"--grep", "(a+)+$", "--regex"}, 2},
        {{"--grep", "(a+)+b", "--regex"}, 0},
        {{"--grep", "a+b", "--regex", "-i"}, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.end(), {"--raw", folder.text()});
        const RunResult result = runReader(arguments);
        EXPECT_EQ(result.exitCode, 0) << c.arguments[1] << result.error;
        EXPECT_EQ(result.lines().size(), c.lines) << c.arguments[1];
    }
}

TEST(HostileLog, ControlsAreShownNeverSentToTheTerminal) {
    // Would go up a line, erase it, write a false record in its place and set the window's title;
    // U+009B is the one-character form of ESC [ and would clear the screen. The literal is split
    // before 2J because \x9B would otherwise take the 2 as a further hex digit.
    const std::string forged = "\x1b[1A\x1b[2K" "01/01/21 00:00:00:000 INFO forged\x1b]0;title\x07 \xC2\x9B" "2J";
    RecordFields odd = withMessage(forged);
    // The pid carries a sequence as well, since --stats is checked by the pid it lists and not by
    // a message.
    odd.pid = "\x1b[31m9";
    TempFolder folder;
    writeFile(folder / "Trelm.log", logBytes({recordLine(odd), "\x1b[2Jnot a record"}));
    const std::string shownMessage = "\\x1b[1A\\x1b[2K01/01/21 00:00:00:000 INFO forged\\x1b]0;title\\x07 \\u009b2J";
    const struct {
        std::vector<std::string> arguments;
        bool terminal;
        std::string wanted;
    } cases[] = {
        {{"--color=always"}, true, shownMessage},
        {{"--color=never"}, false, "[not a record] \\x1b[2Jnot a record"},
        {{"--raw"}, true, shownMessage},
        {{"--stats"}, true, "\\x1b[31m9"},
        {{"--json"}, true, "\\u001b[1A"},
    };
    // Each case has its own platform, so whether the output counts as a terminal is set for that
    // run only; --raw is run as to a terminal here and as to a pipe after the loop.
    for (const auto& c : cases) {
        TestPlatform platform;
        platform.terminal = c.terminal;
        std::vector<std::string> arguments = c.arguments;
        arguments.push_back(folder.text());
        const RunResult result = runReader(arguments, platform);
        EXPECT_EQ(result.exitCode, 0);
        // Only the reader's own colours remain, each a whole SGR sequence.
        std::string rest = result.out;
        // Taken out until none is left, so any escape still there came from the log. The pid's own
        // colour, 31, is not among these and would be found.
        for (const char* own : {"\x1b[0m", "\x1b[35m", "\x1b[2m"}) {
            for (std::size_t at; (at = rest.find(own)) != std::string::npos;) rest.erase(at, std::string(own).size());
        }
        EXPECT_EQ(rest.find('\x1b'), std::string::npos) << c.arguments[0] << ": " << result.out;
        EXPECT_EQ(rest.find("\xC2\x9B"), std::string::npos) << c.arguments[0];
        EXPECT_NE(result.out.find(c.wanted), std::string::npos) << c.arguments[0] << ": " << result.out;
    }
    // To a file or a pipe --raw keeps the bytes.
    const RunResult piped = runReader({"--raw", folder.text()});
    EXPECT_EQ(piped.lines().at(0), recordLine(odd));
}

#ifndef _WIN32  // no Windows file name holds a control
TEST(HostileLog, ControlsInAFileNameAreShownInMessages) {
    TempFolder folder;
    const std::string name = "Trelm\x1b]0;owned\x07.log";
    // The content makes the run fail, which is what brings the file's name into an error message.
    writeFile(folder / name, "not a log");
    const RunResult result = runReader({(folder / name).u8string()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.error.find('\x1b'), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("Trelm\\x1b]0;owned\\x07.log"), std::string::npos) << result.error;
}
#endif

TEST(HostileLog, OddFieldsAreCutWholeInTheSummary) {
    RecordFields longPid;
    longPid.pid = std::string(200, '1');
    RecordFields wide;
    // These are 63 + 4 = 67 bytes. Keeping 64 would leave the first byte of a two-byte character,
    // so the shown part ends after 63 and the note still gives the full 67.
    wide.pid = std::string(63, 'x') + "\xC3\xBC\xC3\xBC";  // the cut falls inside the first ü
    RecordFields nul;
    // Split so that \0 is not read together with 34 as one octal escape; the length 5 keeps the
    // constructor from stopping at the null character.
    nul.pid = std::string("12\0" "34", 5);
    TempFolder folder;
    writeFile(folder / "Trelm.log", logOf({longPid, wide, nul, RecordFields{}}));
    const RunResult result = runReader({"--stats", folder.text()});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_TRUE(isUtf8(result.out));
    const auto lines = result.lines();
    // Compares whole lines, so a value shown longer than wanted, or without its note, is not
    // found.
    const auto has = [&](const std::string& wanted) {
        return std::find(lines.begin(), lines.end(), wanted) != lines.end();
    };
    EXPECT_TRUE(has("             1  " + std::string(64, '1') + "... (cut from 200 bytes)")) << result.out;
    EXPECT_TRUE(has("             1  " + std::string(63, 'x') + "... (cut from 67 bytes)")) << result.out;
    EXPECT_TRUE(has("             1  12\\x0034")) << result.out;
    EXPECT_TRUE(has("             1  812")) << result.out;
}

TEST(HostileLog, AnImpossibleDateIsALineThatIsNotARecord) {
    // Only the last is a real time: 2024 is a leap year and 2025 is not, February has no 31st,
    // April has 30 days, and a second of 60 is refused too. Hence one record and four other lines.
    const char* times[] = {"02/31/26 10:00:00:000", "02/29/25 10:00:00:000", "01/01/26 23:59:60:000",
                           "04/31/26 10:00:00:000", "02/29/24 10:00:00:000"};
    std::vector<std::string> lines;
    for (const char* time : times) {
        RecordFields fields;
        fields.time = time;
        lines.push_back(recordLine(fields));
    }
    TempFolder folder;
    writeFile(folder / "Trelm.log", logBytes(lines));
    const RunResult result = runReader({"--stats", folder.text()});
    const auto out = result.lines();
    EXPECT_NE(std::find(out.begin(), out.end(), "records           1"), out.end()) << result.out;
    EXPECT_NE(std::find(out.begin(), out.end(), "not records       4"), out.end()) << result.out;
}

// The command the page shows (and suggests again) for a file whose name
// would run code if quoted as before.
TEST(HostileLog, ThePagesCommandQuotesAHostileFileName) {
    TempFolder folder;
#ifdef _WIN32
    const std::string name = "x&echo INJECTED&'%PATH%'.log";
#else
    // Inside plain single quotes the name's own quote would end the quoting, and the shell would
    // then run what stands in $( ).
    const std::string name = "x'$(echo INJECTED >&2)'.log";
#endif
    const std::string path = (folder / name).u8string();
    writeFile(folder / name, logOf({RecordFields{}}));
    const RunResult result = runReader({"--html", "-", path});
    ASSERT_EQ(result.exitCode, 0) << result.error;
    std::string command = "\"command\":\"";
    // Built with the program's own quoting and escaping, this shows that the page holds that
    // command; the check of the literal text further down shows that the quoting itself is right
    // for a POSIX shell.
    trelm::appendScriptJson(command, trelm::commandLine({"trelm-log", "--html", "-", path}, trelm::kLocalShell));
    EXPECT_NE(result.out.find(command + "\""), std::string::npos) << command;
#ifndef _WIN32
    // Each quote in the name closes the quoted text, stands escaped by a backslash, and opens it
    // again. The JSON doubles that backslash and the C++ literal doubles it once more, hence four.
    EXPECT_NE(command.find("'" + folder.text() + "/x'\\\\''$(echo INJECTED >&2)'\\\\''.log'"), std::string::npos) << command;
#endif
}

}  // namespace

namespace {

// A table cut at a line without a time (before any record) gives the page a
// time it can show: the first record's, past which every record is left out.
TEST(HostileLog, APageCutAtALineWithoutATimeNamesTheFirstRecordsTime) {
    RecordFields first;
    first.time = "01/02/26 03:04:05:006";
    TempFolder folder;
    // With one row allowed, the table ends at a line without a time, and the only time to be had
    // is in the third line, which is not shown.
    writeFile(folder / "Trelm.log", logBytes({"no time here", "nor here", recordLine(first)}));
    const RunResult result = runReader({"--html", "-", "--html-rows", "1", folder.text()});
    ASSERT_EQ(result.exitCode, 0) << result.error;
    const std::size_t at = result.out.find("\"cutTime\":");
    ASSERT_NE(at, std::string::npos);
    // Takes the key with its value, up to the next comma, so that the whole number is compared and
    // not just its beginning.
    const std::string cut = result.out.substr(at, result.out.find(',', at) - at);
    // This is the lowest signed 64-bit number, which is no time a page could show.
    EXPECT_NE(cut, "\"cutTime\":-9223372036854775808") << cut;
    EXPECT_EQ(cut, "\"cutTime\":" + std::to_string(trelm::timeFromParts(2026, 1, 2, 3, 4, 5, 6))) << cut;
}

}  // namespace
