// The checks the stress runs rely on: a check that passes what it should
// catch would hide every fault a run is there to find.
#include "LogAudit.h"
#include "NumberedRecords.h"
#include "XmlCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using stress::checkXml;
using stress::parseNumberedMessage;
using stress::parseRecordLine;
using stress::RecordFields;

// The baseline the tests below vary: a time of 21 characters, a level in brackets, six contexts of
// which the last two are empty, a thread id and the message. The rejected lines are cut by
// position from this text, so a change near its front moves those cuts.
const std::wstring kWhole =
    L"12/22/26 19:03:06:087 | [INFO] | 324 | QEL | halvexEventDispatcher | halvexEventDispatcher |  |  | 328 | hello";

TEST(RecordLineTest, WholeRecordsParseIntoTheirFields) {
    RecordFields fields;
    ASSERT_TRUE(parseRecordLine(kWhole, fields));
    EXPECT_EQ(fields.level, L"INFO");
    EXPECT_EQ(fields.contexts[0], L"324");
    EXPECT_EQ(fields.contexts[2], L"halvexEventDispatcher");
    EXPECT_EQ(fields.thread, L"328");
    EXPECT_EQ(fields.message, L"hello");
    // A message may hold separators and escaped line breaks.
    EXPECT_TRUE(parseRecordLine(kWhole + L" | more \\r\\n", fields));
    // Whatever follows the thread id is the message, so a further separator opens no new field,
    // and the escaped line break stays as backslashes and letters.
    EXPECT_EQ(fields.message, L"hello | more \\r\\n");
}

TEST(RecordLineTest, TornMergedAndForeignLinesAreRejected) {
    RecordFields fields;
    // Keeping 25 characters ends just after the level's opening bracket, so a second time stands
    // where INFO belongs. With one context short, 328 slides into the sixth context and the text
    // into the thread's place, which leaves no message.
    const std::wstring rejected[] = {
        L"",
        kWhole.substr(0, 30),                               // torn inside the level
        kWhole.substr(0, 25) + kWhole,                       // a torn record run into the next
        L"12/22/26 19:03:06:08 | [INFO] | 324 | QEL | c |  |  |  | 328 | short millis",
        L"12/22/26 19:03:06:087 | [LOUD] | 324 | QEL | c |  |  |  | 328 | unknown level",
        L"12/22/26 19:03:06:087 | [INFO] | x24 | QEL | c |  |  |  | 328 | no process id",
        L"12/22/26 19:03:06:087 | [INFO] | 324 | QEL | c |  |  | 328 | one context short",
        kWhole + L"\n",                                      // a raw line feed
        L"hello\r",
    };
    for (const auto& line : rejected) {
        EXPECT_FALSE(parseRecordLine(line, fields)) << std::string(line.begin(), line.end());
    }
}

TEST(NumberedRecordTest, MessagesRoundTripAndCutOnesDoNot) {
    std::wstring tag;
    unsigned n = 0;
    for (unsigned number : {0u, 1u, 49u, 12345u}) {
        const std::wstring message = stress::numberedMessage(L"p1t0", number, 600);
        // Must stop the test on failure: tag and n are shared by all passes and could still hold
        // the values of the one before.
        ASSERT_TRUE(parseNumberedMessage(message, tag, n));
        EXPECT_EQ(tag, L"p1t0");
        EXPECT_EQ(n, number);
        // One character less and one character more both have to fail, so the parser must know
        // exactly where a message ends.
        EXPECT_FALSE(parseNumberedMessage(message.substr(0, message.size() - 1), tag, n));
        EXPECT_FALSE(parseNumberedMessage(message + L"x", tag, n));
    }
    EXPECT_FALSE(parseNumberedMessage(L"p1t0 #x 1 x", tag, n));
}

TEST(SequenceTallyTest, CountsMissingAndRepeatedNumbers) {
    stress::SequenceTally tally;
    // After 0 and 1 the tally expects 2. Seeing 3 counts 2 as missing and moves on to 4; the
    // second 3 and the late 2 are below that and count as repeated, so the late 2 does not take
    // back the gap.
    for (unsigned n : {0u, 1u, 3u, 3u, 2u, 4u}) {
        tally.see(L"a", n);
    }
    // The 7 is how many numbers were due, 0 to 6. Found counts sightings and not distinct numbers,
    // hence 6 here.
    const auto writer = tally.result(L"a", 7);
    EXPECT_EQ(writer.found, 6u);
    EXPECT_EQ(writer.repeated, 2u);  // the second 3, and 2 after 3
    EXPECT_EQ(writer.missing, 1u + 2u);  // 2 skipped at first, 5 and 6 never came
}

// The order and the letter case both matter, but the two parts need not touch: other text, even
// spaces, may stand between them.
TEST(TokenTest, OnlyAStartFollowedByASecondPartCounts) {
    EXPECT_TRUE(stress::holdsToken(L"x eyJhbGci.eyJzdWIi.sig"));
    EXPECT_TRUE(stress::holdsToken(L"eyJ then .eyJ"));
    EXPECT_FALSE(stress::holdsToken(L".eyJ only, then eyJ"));
    EXPECT_FALSE(stress::holdsToken(L"EYJ.EYJ"));
    EXPECT_FALSE(stress::holdsToken(L"Found access/device token. Log skipped."));
}

TEST(XmlCheckTest, MarkupAndCharactersAreJudgedApart) {
    struct Case {
        std::string payload;
        bool markup;
        const char* root;
        bool characters;
    };
    // The first rows vary the markup: bare < and &, an undeclared entity, crossed tags, content
    // after the root, a missing end tag. The later ones keep it sound and vary the characters: a
    // control character, then UTF-8 that is overlong, encodes a surrogate or breaks off early. The
    // last row holds valid two-byte and four-byte characters.
    const Case cases[] = {
        {"<QXRKSVStatus><Status>abc</Status> <CallerID>x</CallerID></QXRKSVStatus>", true, "QXRKSVStatus", true},
        {"<QXRSIGNOUTStatus><Status>a &amp; b &lt;c&gt; &#38; &#x26;</Status></QXRSIGNOUTStatus>", true,
         "QXRSIGNOUTStatus", true},
        {"<QXRSIGNOUTStatus><Status></Status></QXRSIGNOUTStatus>", true, "QXRSIGNOUTStatus", true},
        {"<A><Status>a < b</Status></A>", false, "A", true},
        {"<A><Status>a & b</Status></A>", false, "A", true},
        {"<A><Status>&unknown;</Status></A>", false, "A", true},
        {"<A></A>x", false, "A", true},
        {"<A><Status>x</A></Status>", false, "A", true},
        {"<A></A><B></B>", false, "A", true},
        {"<A>x", false, "A", true},
        {"<A>]]></A>", false, "A", true},
        {"<A>tab\tcr\rlf\n</A>", true, "A", true},
        {"<A>\x01</A>", true, "A", false},
        {"<A>\xC0\xAF</A>", true, "A", false},
        {"<A>\xED\xA0\x80</A>", true, "A", false},
        {"<A>\xE2\x82</A>", true, "A", false},
        {"<A>\xC3\xA9 \xF0\x9F\x98\x80</A>", true, "A", true},
    };
    for (const Case& c : cases) {
        const auto verdict = checkXml(c.payload);
        EXPECT_EQ(verdict.wellFormedMarkup, c.markup) << c.payload;
        // The root's name is expected from broken markup too, so a failed payload can still be
        // told by its kind.
        EXPECT_EQ(verdict.root, c.root) << c.payload;
        EXPECT_EQ(verdict.allowedCharacters, c.characters) << c.payload;
    }
}

}  // namespace
