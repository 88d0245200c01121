/*
 * Checks the payload builders mostly by parsing their output again with a strict XML parser.
 * readSignin and readSignout demand the exact element tree and return the decoded texts;
 * expectRoundTrip uses both to show that a text survives unchanged. Tables cover chosen edge
 * cases, and two seeded generators add random bytes, which only have to yield well-formed
 * payloads, and random carriable characters, which have to come back as they were. The last test
 * turns to the parser itself, because the others prove little if it accepts bad input.
 */
#include "ExpectedPayloads.h"
#include "StrictXml.h"
#include "broadcast/StatusPayload.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using testing_support::XmlElement;

// U+FFFD, the replacement character, in its three UTF-8 bytes.
const std::string kFFFD = "\xEF\xBF\xBD";

// The status and caller id as a receiver's XML parser reads them back, after
// checking that the payload holds exactly the elements of its kind.
struct ReadBack {
    std::string status;
    std::string callerId;
};

::testing::AssertionResult readSignin(const std::string& payload, ReadBack& out) {
    XmlElement root;
    std::string error;
    if (!testing_support::parseXml(payload, root, error)) {
        return ::testing::AssertionFailure() << "not well-formed (" << error << "): " << payload;
    }
    // The root's own text is the single blank between </Status> and <CallerID>. The number of
    // children is tested before they are indexed, and the short circuit keeps a payload with fewer
    // from being read out of range.
    if (root.name != "QXRKSVStatus" || root.text != " " || root.children.size() != 2 ||
        root.children[0].name != "Status" || root.children[1].name != "CallerID" ||
        !root.children[0].children.empty() || !root.children[1].children.empty()) {
        return ::testing::AssertionFailure() << "unexpected elements: " << payload;
    }
    out.status = root.children[0].text;
    out.callerId = root.children[1].text;
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult readSignout(const std::string& payload, std::string& status) {
    XmlElement root;
    std::string error;
    if (!testing_support::parseXml(payload, root, error)) {
        return ::testing::AssertionFailure() << "not well-formed (" << error << "): " << payload;
    }
    // A sign-out payload has one child and no blank beside it, so the root's own text has to be
    // empty.
    if (root.name != "QXRSIGNOUTStatus" || !root.text.empty() || root.children.size() != 1 ||
        root.children[0].name != "Status" || !root.children[0].children.empty()) {
        return ::testing::AssertionFailure() << "unexpected elements: " << payload;
    }
    status = root.children[0].text;
    return ::testing::AssertionSuccess();
}

void expectRoundTrip(const std::string& text) {
    ReadBack signin;
    // A failed ASSERT leaves this helper only, not the test that called it; a caller that wants to
    // stop has to ask HasFatalFailure.
    ASSERT_TRUE(readSignin(halvex::signinPayload(text, text), signin));
    EXPECT_EQ(signin.status, text);
    EXPECT_EQ(signin.callerId, text);
    std::string signout;
    ASSERT_TRUE(readSignout(halvex::signoutPayload(text), signout));
    EXPECT_EQ(signout, text);
}

TEST(StatusPayload, FixedPiecesAreJoinedWithNothingBetween) {
    EXPECT_EQ(halvex::signinPayload("abc", "xyz"), testing_support::kSigninPayloadAbcXyz);
    EXPECT_EQ(halvex::signoutPayload("abc"), testing_support::kSignoutPayloadAbc);
}

// Well-formed UTF-8 without the characters XML cannot carry comes back
// exactly as the host sent it.
TEST(StatusPayload, EveryCarriableTextComesBackUnchanged) {
    // The carriage returns matter most: an XML parser turns a literal \r or \r\n into \n, so these
    // texts come back unchanged only if each \r was sent as a reference. A NUL cannot appear in
    // this table, as it would end the C string.
    const char* const texts[] = {
        "",
        "abc",
        "carriage\rreturn",
        "\r",
        "crlf\r\nline end",
        "\r\r\n\n",
        "tab\there",
        "line\nfeed",
        "\"double\" and 'single' quotes",
        "]]>",
        "a]]>b]]",
        "<&>",
        "&amp; &#13; &lt;",
        "</Status><Forged>1</Forged><Status>",
        "  leading and trailing blanks  ",
        "\xC3\xA4\xC3\xB6 \xE2\x82\xAC",               // two-byte and three-byte forms
        "\xF0\x9F\x98\x80 \xF0\x90\x80\x80",             // beyond the BMP
        "\xF4\x8F\xBF\xBF",                              // U+10FFFF
        "\xEE\x80\x80 \xEF\xBF\xBD \xED\x9F\xBF",        // U+E000, U+FFFD, U+D7FF
        "\x7F\xC2\x80\xC2\x9F",                          // DEL and C1 controls are XML characters
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        expectRoundTrip(text);
    }
}

// The text is a std::string and not a C string, so that the case with a NUL inside can carry its
// length.
struct ReplacedCase {
    std::string text;
    std::string escaped;
};

// What XML cannot carry becomes U+FFFD, one for each maximal ill-formed
// subpart; what a parser would change is sent as a reference.
TEST(StatusPayload, UncarriableBytesAreReplacedAndCarriageReturnsEscaped) {
    // How many replacements appear depends on how far a sequence was still valid. E2 82 could have
    // gone on to a full character, so the two bytes give one U+FFFD. In E0 80 80 the first 80 may
    // not follow E0, so each of the three bytes gets its own; F4 90 80 80 gives four for the same
    // reason.
    const ReplacedCase cases[] = {
        {"a\rb", "a&#13;b"},
        {"\r\n", "&#13;\n"},
        {"\t\n", "\t\n"},
        {std::string("a\0b", 3), "a" + kFFFD + "b"},
        {"\x01\x08\x0B\x0C\x0E\x1F", kFFFD + kFFFD + kFFFD + kFFFD + kFFFD + kFFFD},
        {"\x80", kFFFD},                                       // stray continuation byte
        {"\xC0\xAF", kFFFD + kFFFD},                           // overlong lead, then a stray byte
        {"\xC1\xBF", kFFFD + kFFFD},
        {"\xE0\x80\x80", kFFFD + kFFFD + kFFFD},               // overlong three-byte form
        {"\xED\xA0\x80", kFFFD + kFFFD + kFFFD},               // a surrogate
        {"\xE2\x82", kFFFD},                                   // cut short at the end
        {"\xE2\x82x", kFFFD + "x"},                            // cut short before a letter
        {"\xF0\x9F\x98", kFFFD},
        {"\xF0\x9F\x98<", kFFFD + "&lt;"},
        {"\xF4\x90\x80\x80", kFFFD + kFFFD + kFFFD + kFFFD},   // above U+10FFFF
        {"\xF5\x80", kFFFD + kFFFD},
        {"\xFE\xFF", kFFFD + kFFFD},
        {"\xEF\xBF\xBE \xEF\xBF\xBF", kFFFD + " " + kFFFD},    // U+FFFE and U+FFFF are no XML characters
        {"ok\xC3", "ok" + kFFFD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(halvex::escapeXmlText(c.text), c.escaped);
        ReadBack signin;
        ASSERT_TRUE(readSignin(halvex::signinPayload(c.text, c.text), signin));
        std::string signout;
        ASSERT_TRUE(readSignout(halvex::signoutPayload(c.text), signout));
        // Replacement loses the original bytes, so the decoded text is not compared with c.text;
        // both builders only have to agree on it.
        EXPECT_EQ(signin.status, signout);
    }
}

// Arbitrary bytes from the host, as many as a careless caller might send.
TEST(StatusPayload, EveryPayloadOfRandomBytesIsWellFormed) {
    // A fixed seed, so that a failing text turns up again in the next run.
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> length(0, 24);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 4000; ++i) {
        std::string status;
        std::string callerId;
        // The length is drawn once, so both texts have the same number of bytes, from 0 to 24.
        for (int n = length(random); n > 0; --n) {
            status += static_cast<char>(byte(random));
            callerId += static_cast<char>(byte(random));
        }
        ReadBack signin;
        ASSERT_TRUE(readSignin(halvex::signinPayload(status, callerId), signin));
        std::string signout;
        ASSERT_TRUE(readSignout(halvex::signoutPayload(status), signout));
        EXPECT_EQ(signin.status, signout);
    }
}

// Random texts of carriable characters, from every length of UTF-8 form.
TEST(StatusPayload, EveryRandomCarriableTextComesBackUnchanged) {
    std::mt19937 random(12226202);
    // Left out are the surrogates D800 to DFFF, FFFE and FFFF, and the control characters below
    // 0x20 other than tab, line feed and carriage return: XML cannot carry them, so they would not
    // come back.
    const char32_t ranges[][2] = {{0x9, 0xA}, {0xD, 0xD}, {0x20, 0x7F}, {0x80, 0x7FF}, {0x800, 0xD7FF},
                                  {0xE000, 0xFFFD}, {0x10000, 0x10FFFF}};
    std::uniform_int_distribution<int> which(0, 6);
    std::uniform_int_distribution<int> length(0, 16);
    for (int i = 0; i < 2000; ++i) {
        std::u32string text;
        for (int n = length(random); n > 0; --n) {
            // Picking the range first gives short forms a fair share; a draw over all code points
            // at once would yield four-byte characters almost every time.
            const auto& range = ranges[which(random)];
            text.push_back(std::uniform_int_distribution<char32_t>(range[0], range[1])(random));
        }
        std::string utf8;
        // Encoded by hand, so that the expected bytes do not depend on the code under test.
        for (const char32_t c : text) {
            if (c < 0x80) {
                utf8 += static_cast<char>(c);
            } else if (c < 0x800) {
                utf8 += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
            } else if (c < 0x10000) {
                // U+20AC, for example: 0x20AC >> 12 is 2, giving E2; the middle six bits are 0x02,
                // giving 82; the last six are 0x2C, giving AC.
                utf8 += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                         static_cast<char>(0x80 | (c & 0x3F))};
            } else {
                utf8 += {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                         static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
            }
        }
        expectRoundTrip(utf8);
        // Stops at the first text that fails to parse, instead of repeating the failure for up to
        // 2000 texts.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

// The parser the tests above rely on refuses what is not well-formed.
TEST(StrictXmlParser, RefusesWhatIsNotWellFormed) {
    // Besides broken markup the list holds a comment, which XML itself allows but this parser
    // refuses.
    const char* const refused[] = {
        "<a>x<y</a>", "<a>x&y</a>", "<a>&bogus;</a>", "<a>&#0;</a>", "<a>&#xD800;</a>", "<a>&#;</a>",
        "<a>]]></a>", "<a>\x01</a>", "<a>\xEF\xBF\xBF</a>", "<a>\xC0\xAF</a>", "<a>\xED\xA0\x80</a>",
        "<a>\xE2\x82</a>", "<a></b>", "<a>", "<a></a><b></b>", "<a b='1' b='2'/>", "<a b=1/>",
        "<a><!-- c --></a>", "text", "",
    };
    for (const char* document : refused) {
        XmlElement root;
        std::string error;
        EXPECT_FALSE(testing_support::parseXml(document, root, error)) << document;
    }
    XmlElement root;
    std::string error;
    ASSERT_TRUE(testing_support::parseXml("<a k=\"v&amp;\"> <b>x&#13;y\r\nz&#x1F600;</b>&lt;/></a>", root, error))
        << error;
    ASSERT_EQ(root.children.size(), 1u);
    EXPECT_EQ(root.attributes, (std::vector<std::pair<std::string, std::string>>{{"k", "v&"}}));
    // The two ways of handling a carriage return side by side: the reference &#13; stays \r, while
    // the literal \r\n becomes a single \n.
    EXPECT_EQ(root.children[0].text, "x\ry\nz\xF0\x9F\x98\x80");
    // An element's text joins the pieces around its children: the blank before <b> and the decoded
    // "</>" after it.
    EXPECT_EQ(root.text, " </>");
}

}  // namespace
