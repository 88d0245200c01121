// The regular expressions of --grep --regex: ECMAScript's meaning on the
// patterns it takes, a clear refusal of those it does not, and a search whose
// cost and depth no line can drive up.
#include "filters/Pattern.h"
#include "filters/RecordFilter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using trelm::Pattern;

bool matches(const std::string& pattern, const std::string& text, bool ignoreCase = false) {
    Pattern compiled;
    std::string message;
    EXPECT_TRUE(Pattern::compile(pattern, ignoreCase, compiled, message)) << pattern << ": " << message;
    return compiled.search(text);
}

// -i folds by Unicode's simple case folding, the same for --grep and for
// --grep --regex: each pair is found both ways, in both.
TEST(IgnoreCase, FoldsTheSameForPlainAndRegexSearches) {
    const struct {
        const char* name;
        const char* search;
        const char* text;
        bool match;
    } cases[] = {
        {"ASCII", "Record", "RECORD", true},
        {"Latin-1", "\xC3\xBC" "ber", "\xC3\x9C" "BER", true},                       // über, ÜBER
        {"y with diaeresis", "\xC3\xBF", "\xC5\xB8", true},                       // ÿ, Ÿ
        {"Latin Extended-A", "\xC5\x82\xC3\xB3" "d\xC5\xBA", "\xC5\x81\xC3\x93" "D\xC5\xB9", true},  // łódź, ŁÓDŹ
        {"final sigma", "\xCF\x83", "\xCF\x82", true},                           // σ, ς
        {"capital sigma", "\xCF\x82", "\xCE\xA3", true},                         // ς, Σ
        {"Greek with tonos", "\xCE\xAC", "\xCE\x86", true},                      // ά, Ά
        {"Cyrillic", "\xD0\xB6\xD1\x91", "\xD0\x96\xD0\x81", true},            // жё, ЖЁ
        {"Cyrillic Extended", "\xD2\x91", "\xD2\x90", true},                      // ґ, Ґ
        {"Armenian", "\xD5\xA1", "\xD4\xB1", true},                               // ա, Ա
        {"Kelvin sign", "k", "\xE2\x84\xAA", true},                                // k, K
        {"fullwidth", "\xEF\xBD\x81", "\xEF\xBC\xA1", true},                    // ａ, Ａ
        {"different letters", "\xCE\xB1", "\xCE\x92", false},                      // α, Β
        {"no fold across scripts", "a", "\xD0\xB0", false},                         // Latin a, Cyrillic а
    };
    for (const auto& c : cases) {
        const std::string mixed = std::string("x ") + c.text + " y";
        Pattern compiled;
        std::string message;
        ASSERT_TRUE(Pattern::compile(c.search, true, compiled, message)) << c.name << ": " << message;
        EXPECT_EQ(compiled.search(mixed), c.match) << c.name << " (regex)";
        ASSERT_TRUE(Pattern::compile(c.text, true, compiled, message)) << c.name << ": " << message;
        EXPECT_EQ(compiled.search(std::string("x ") + c.search + " y"), c.match) << c.name << " (regex, reversed)";
        trelm::RecordFilter filter;
        filter.ignoreCase = true;
        filter.grep = {c.search};
        EXPECT_EQ(filter.acceptsOtherLine(mixed, false, 0), c.match) << c.name << " (plain)";
        filter.grep = {c.text};
        EXPECT_EQ(filter.acceptsOtherLine(std::string("x ") + c.search + " y", false, 0), c.match)
            << c.name << " (plain, reversed)";
    }
    // A class takes every character of the same folding.
    EXPECT_TRUE(matches("^[\xCE\x91-\xCE\xA9]+$", "\xCF\x82\xCF\x83", true));  // [Α-Ω] and ςσ
    EXPECT_FALSE(matches("^[\xCE\x91-\xCE\xA9]+$", "\xCF\x82", false));
}

TEST(RegexPattern, MatchesAsEcmaScriptDoes) {
    const struct {
        const char* pattern;
        const char* text;
        bool ignoreCase;
        bool match;
    } cases[] = {
        {"error code [0-9]+", "Failed with error code 3", false, true},
        // After a class escape a dash is a character, and so is what follows it.
        {"^[\\d-a-z]$", "5", false, true},
        {"^[\\d-a-z]$", "-", false, true},
        {"^[\\d-a-z]$", "a", false, true},
        {"^[\\d-a-z]$", "z", false, true},
        {"^[\\d-a-z]$", "b", false, false},
        {"^[a-c\\d-]$", "-", false, true},
        {"error code [0-9]+", "error code x", false, false},
        {"", "anything", false, true},
        {"^abc", "abcdef", false, true},
        {"^abc", "xabc", false, false},
        {"def$", "abcdef", false, true},
        {"def$", "defx", false, false},
        {"^$", "", false, true},
        {"a.c", "abc", false, true},
        {"a.c", "a\rc", false, false},
        {"colou?r", "color", false, true},
        {"colou?r", "colour", false, true},
        {"ab{2,3}c", "abbc", false, true},
        {"ab{2,3}c", "abbbbc", false, false},
        {"ab{2,}c", "abbbbbc", false, true},
        {"ab{2}c", "abbc", false, true},
        {"a{,2}", "a{,2}", false, true},  // not a count: characters, as ECMAScript has it
        {"x{", "x{", false, true},
        {"(cat|dog)s", "hotdogs", false, true},
        {"(?:cat|dog)s", "cats", false, true},
        {"(?<animal>cat)s", "cats", false, true},
        {"cat|dog", "a bird", false, false},
        {"\\d\\d:\\d\\d", "at 12:45", false, true},
        {"\\D", "123", false, false},
        {"\\w+@\\w+", "me@host", false, true},
        {"\\W", "abc_9", false, false},
        {"a\\sb", "a\tb", false, true},
        {"a\\Sb", "a b", false, false},
        {"\\bcode\\b", "error code 3", false, true},
        {"\\bcode\\b", "errorcode3", false, false},
        {"\\Bcod", "errorcode", false, true},
        {"[^0-9]", "0123", false, false},
        {"[a-c]+x", "zzbcax", false, true},
        {"[\\d.]+", "1.5", false, true},
        {"[\\D]", "5", false, false},
        {"[a-]", "-", false, true},
        {"[]", "anything", false, false},
        {"[^]", "a", false, true},
        {"\\[ERROR\\]", "| [ERROR] |", false, true},
        {"\\x41\\u00e9", "A\xC3\xA9", false, true},
        {"\xC3\xBC.", "\xC3\xBC\xF0\x9F\x98\x80", false, true},  // . is one whole character
        {"^\xC3\xBC.$", "\xC3\xBC\xF0\x9F\x98\x80", false, true},
        {"ERROR", "error", true, true},
        {"[A-Z]+", "abc", true, true},
        {"[^a]", "A", true, false},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", true, true},           // É matches é
        {"\xD0\x9F\xD1\x80\xD0\xB8", "\xD0\xBF\xD0\xA0\xD0\x98", true, true},  // Cyrillic
        {"(a|b)*c", "ababababd", false, false},
        {"(a*)*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", false, true},
        {"a+?b", "aaab", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(matches(c.pattern, c.text, c.ignoreCase), c.match) << "/" << c.pattern << "/ on '" << c.text << "'";
    }
}

TEST(RegexPattern, RefusesWhatItCannotMatchWithoutBacktrackingInOneLine) {
    const struct {
        const char* pattern;
        const char* reason;
    } cases[] = {
        {"(a)\\1", "back-references are not supported"},
        {"foo(?=bar)", "look-arounds are not supported"},
        {"(?<!x)y", "look-arounds are not supported"},
        {"(", "a '(' without its ')'"},
        {"a)", "unmatched ')' at character 2"},
        {"[abc", "a '[' without its ']'"},
        {"*a", "nothing to repeat at character 1"},
        {"a**", "nothing to repeat"},
        {"^*", "nothing to repeat"},
        {"a{3,2}", "numbers out of order"},
        {"a{5000}", "a count above 1000"},
        {"(a{1000}){1000}", "too large"},
        {"\\q", "the escape \\q is not supported"},
        {"[z-a]", "a class range out of order"},
        {"abc\\", "a '\\' at the end"},
        {"(?x)", "an unknown group kind"},
    };
    for (const auto& c : cases) {
        Pattern compiled;
        std::string message;
        EXPECT_FALSE(Pattern::compile(c.pattern, false, compiled, message)) << c.pattern;
        EXPECT_NE(message.find(c.reason), std::string::npos) << c.pattern << ": " << message;
        EXPECT_EQ(message.find('\n'), std::string::npos);
    }
    // Nesting deeper than the parser goes is refused, not a crash.
    Pattern compiled;
    std::string message;
    EXPECT_FALSE(Pattern::compile(std::string(100000, '(') + std::string(100000, ')'), false, compiled, message));
    EXPECT_NE(message.find("nested more than"), std::string::npos) << message;
}

// The hostile lines that crashed the old engine or made it run for minutes:
// each is one search here, in time proportional to its length.
TEST(RegexPattern, HostileLinesNeitherCrashNorRunAway) {
    const std::string digits = "error code " + std::string(200000, '7');
    EXPECT_TRUE(matches("error code [0-9]+", digits));
    EXPECT_TRUE(matches("^error code [0-9]+$", digits));
    EXPECT_FALSE(matches("error code [0-9]+x", digits));
    EXPECT_FALSE(matches("(a+)+$", std::string(100000, 'a') + "!"));
    EXPECT_TRUE(matches("(a+)+$", std::string(100000, 'a')));
    EXPECT_FALSE(matches("a+b", std::string(1 << 20, 'a')));
    EXPECT_FALSE(matches("(x+x+)+y", std::string(50000, 'x')));
    // Ill-formed UTF-8 (from a caller other than the decoder) is read, not trusted.
    EXPECT_TRUE(matches("a.b", std::string("a\xC3") + "b"));
    EXPECT_FALSE(matches("\xC3\xA9", "\xC3"));
}

}  // namespace
