// The text as it is: line ends of any kind, logs joined by cat, a log
// re-saved as UTF-8 and appended to in UTF-16LE (and the reverse), other
// encodings refused in one line, invisible format controls shown as text.
#include "ReaderRun.h"
#include "StandardFixture.h"

#include "ReaderConstants.h"

#include <gtest/gtest.h>

namespace {

using namespace trelm_test;

// The number becomes the seconds of the time, so records 1 to 4 stand one second apart in the
// order of their numbers. %02d keeps the field two digits wide, and the 21 characters fit the
// buffer with their terminator.
std::string record(int number, const char* level = "INFO") {
    char time[32];
    std::snprintf(time, sizeof time, "12/22/26 09:00:%02d:000", number);
    return numberedRecord(time, number, level);
}

// The line end is encoded together with its line, so a CR becomes the two bytes 0D 00. No
// byte-order mark is added: a case puts one in front itself, or leaves it out to make a section
// that starts without one.
std::string utf16Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string bytes;
    for (const auto& line : lines) {
        bytes += utf16le(line + end);
    }
    return bytes;
}

// The bytes are joined as they stand, without a mark, so a case can put this after UTF-16LE text
// or before it.
std::string utf8Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string bytes;
    for (const auto& line : lines) {
        bytes += line + end;
    }
    return bytes;
}

TEST(TextAsItIs, EveryRecordIsReadWhateverItsLineEndsAndSections) {
    // The count makes a std::string of the mark's two bytes, which the cases can then join with +
    // at the start of a log or in its middle.
    const std::string mark(kMark, 2);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // All the cases hold the same four records with record 3 as the one ERROR, so a single set of
    // expectations serves them. Where two sections meet, the join falls between records 2 and 3,
    // after a complete line end. The mixed case ends its lines with CR LF, LF, CR and CR LF in
    // turn.
    const std::vector<Case> cases = {
        {"CR-only line ends", mark + utf16Lines({record(1), record(2), record(3, "ERROR"), record(4)}, "\r")},
        {"mixed line ends", mark + utf16le(record(1) + "\r\n" + record(2) + "\n" + record(3, "ERROR") + "\r" +
                                          record(4) + "\r\n")},
        {"two logs joined with cat", mark + utf16Lines({record(1), record(2)}) + mark +
                                         utf16Lines({record(3, "ERROR"), record(4)})},
        {"re-saved as UTF-8 with its mark, then appended to in UTF-16LE",
         "\xEF\xBB\xBF" + utf8Lines({record(1), record(2)}) + utf16Lines({record(3, "ERROR"), record(4)})},
        {"re-saved as UTF-8, then appended to by a writer that wrote the mark",
         utf8Lines({record(1), record(2)}) + mark + utf16Lines({record(3, "ERROR"), record(4)})},
        {"UTF-16LE, then appended to in UTF-8", mark + utf16Lines({record(1), record(2)}) +
                                                    utf8Lines({record(3, "ERROR"), record(4)})},
        {"UTF-16LE, then a UTF-8 copy with its mark appended",
         mark + utf16Lines({record(1), record(2)}) + "\xEF\xBB\xBF" + utf8Lines({record(3, "ERROR"), record(4)})},
        {"UTF-8 with CR-only line ends", utf8Lines({record(1), record(2), record(3, "ERROR"), record(4)}, "\r")},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        writeFile(folder / "Trelm.log", c.bytes);
        const RunResult all = runReader({"--raw", folder.text()});
        EXPECT_EQ(all.exitCode, 0) << c.name << ": " << all.error;
        // One string checks presence and order together: a lost record leaves a gap, and a garbled
        // line would show as "?" or "X".
        EXPECT_EQ(joined(shownRecords(all.lines())), "1,2,3,4") << c.name << "\n" << all.out;
        EXPECT_EQ(all.lines().size(), 4u) << c.name << "\n" << all.out;
        // In the joined logs record 3 is the first line after the change of section. Finding it by
        // level shows that its fields were parsed there, not just that its text came through.
        const RunResult errors = runReader({"--level", "ERROR", folder.text()});
        EXPECT_EQ(joined(shownRecords(errors.lines())), "3") << c.name << "\n" << errors.out;
    }
}

TEST(TextAsItIs, OtherEncodingsAreRefusedInOneLine) {
    // Takes ASCII only: each character is its own low byte followed by three zero bytes, so "1"
    // becomes 31 00 00 00. The zeros are built by count because a literal of them would end at its
    // first zero when made into a std::string.
    const auto utf32le = [](const std::string& ascii) {
        std::string bytes;
        for (char c : ascii) {
            bytes += std::string(1, c) + std::string(3, '\0');
        }
        return bytes;
    };
    // The zero high byte comes first here, so "1" becomes 00 31, the reverse of its UTF-16LE
    // bytes.
    const auto utf16be = [](const std::string& ascii) {
        std::string bytes;
        for (char c : ascii) {
            bytes += std::string(1, '\0') + std::string(1, c);
        }
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
        const char* encoding;
    };
    // The UTF-32LE mark is FF FE 00 00 and so starts with the whole UTF-16LE mark; just the two
    // zeros after it tell them apart. The second case has no mark at all and must be known by the
    // zeros around its characters.
    const std::vector<Case> cases = {
        {"UTF-32LE with its mark", "\xFF\xFE" + std::string(2, '\0') + utf32le(record(1) + "\r\n"), "UTF-32LE"},
        {"UTF-32LE without a mark", utf32le(record(1) + "\r\n"), "UTF-32LE"},
        {"UTF-32BE with its mark", std::string(2, '\0') + "\xFE\xFF" + std::string(3, '\0') + "1", "UTF-32BE"},
        {"UTF-16BE", "\xFE\xFF" + utf16be(record(1) + "\r\n"), "UTF-16BE"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        writeFile(folder / "Trelm.log", c.bytes);
        const RunResult result = runReader({folder.text()});
        // A refused log gives its own exit code, nothing on the output and one line of error that
        // names the encoding found, so no half-decoded text comes before the refusal.
        EXPECT_EQ(result.exitCode, trelm::kExitUnreadable) << c.name;
        EXPECT_EQ(result.out, "") << c.name;
        ASSERT_EQ(result.errorLines().size(), 1u) << c.name << ": " << result.error;
        EXPECT_NE(result.error.find(std::string("not a UTF-16LE log but ") + c.encoding), std::string::npos)
            << c.name << ": " << result.error;
    }
}

// A right-to-left override (U+202E) would show pid "27<U+202E>2" as 272;
// other invisible format controls would hide text. Each is shown as its
// escape, in the text, in --stats and in --json. (A byte-order mark in a
// UTF-16LE log begins a section instead: DecoderTest.)
TEST(TextAsItIs, FormatControlsAreShownAsEscapes) {
    struct Case {
        const char* name;
        std::string utf8;
        const char* text;  // as the text output and --stats show it
        const char* json;
    };
    // The text form writes a character beyond U+FFFF as one \U escape of eight digits, while JSON
    // needs a surrogate pair. For U+E0001, taking off 0x10000 leaves 0xD0001; its upper ten bits,
    // 0x340, give DB40 and its lower ten, 1, give DC01.
    const std::vector<Case> cases = {
        {"right-to-left override", "\xE2\x80\xAE", "\\u202e", "\\u202e"},
        {"left-to-right isolate", "\xE2\x81\xA6", "\\u2066", "\\u2066"},
        {"zero-width space", "\xE2\x80\x8B", "\\u200b", "\\u200b"},
        {"arabic letter mark", "\xD8\x9C", "\\u061c", "\\u061c"},
        {"soft hyphen", "\xC2\xAD", "\\u00ad", "\\u00ad"},
        {"a tag character", "\xF3\xA0\x80\x81", "\\U000e0001", "\\udb40\\udc01"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        RecordFields fields;
        // The control goes into the process id as well as the message, since the id is also
        // printed apart from its line, in the --stats list and the JSON "pid" field.
        fields.pid = "27" + c.utf8 + "2";
        fields.message = "record 1 " + c.utf8 + "end";
        writeFile(folder / "Trelm.log", logBytes({recordLine(fields)}));
        const RunResult text = runReader({folder.text()});
        EXPECT_NE(text.out.find(std::string("27") + c.text + "2"), std::string::npos) << c.name << ": " << text.out;
        EXPECT_NE(text.out.find(std::string("record 1 ") + c.text + "end"), std::string::npos) << c.name;
        // Finding the escape is not enough: the raw bytes must be gone from the whole output, or
        // the control would still act on the display.
        EXPECT_EQ(text.out.find(c.utf8), std::string::npos) << c.name;
        const RunResult stats = runReader({"--stats", folder.text()});
        EXPECT_NE(stats.out.find(std::string("27") + c.text + "2"), std::string::npos) << c.name << ": " << stats.out;
        const RunResult json = runReader({"--json", folder.text()});
        EXPECT_NE(json.out.find(std::string("\"pid\":\"27") + c.json + "2\""), std::string::npos)
            << c.name << ": " << json.out;
        EXPECT_EQ(json.out.find(c.utf8), std::string::npos) << c.name;
    }
    // Letters of other scripts stand as they are.
    TempFolder folder;
    RecordFields fields;
    // These share lead bytes with the controls above: the Arabic letter D8 A7 with the letter mark
    // D8 9C, the dash E2 80 94 with the override E2 80 AE. The emoji lies beyond U+FFFF like the
    // tag character. Escaping must therefore go by the whole code point, not by its first bytes or
    // its length.
    fields.message = "record 1 \xD8\xA7\xD9\x84 \xE2\x80\x94 \xE2\x82\xAC \xF0\x9F\x98\x80";
    writeFile(folder / "Trelm.log", logBytes({recordLine(fields)}));
    EXPECT_NE(runReader({folder.text()}).out.find(fields.message), std::string::npos);
}

}  // namespace
