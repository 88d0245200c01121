// UTF-16LE bytes to UTF-8 lines, fed in blocks split anywhere.
#include "FixtureLog.h"
#include "ReaderConstants.h"
#include "sources/Utf16LineDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using trelm_test::codeUnit;
using trelm_test::utf16le;

// Keeps its own copy of each line, because the view it is handed need not outlive the call.
class CollectingSink final : public trelm::LineSink {
public:
    void line(std::string_view utf8) override { lines.emplace_back(utf8); }
    std::vector<std::string> lines;
};

// Each block is copied into a string of its own, so the decoder cannot lean on bytes before or
// after the block it was given. With finish false the result is only what feeding alone gave out.
// blockSize must not be 0, or the loop would not advance.
std::vector<std::string> decode(const std::string& bytes, std::size_t blockSize, bool finish = true) {
    CollectingSink sink;
    trelm::Utf16LineDecoder decoder(sink);
    for (std::size_t at = 0; at < bytes.size(); at += blockSize) {
        const std::string block = bytes.substr(at, blockSize);
        decoder.feed(reinterpret_cast<const unsigned char*>(block.data()), block.size());
    }
    if (finish) {
        decoder.finish();
    }
    return sink.lines;
}

const std::string kCrLf = utf16le("\r\n");
// U+FFFD, the replacement character, in UTF-8.
const std::string kReplacement = "\xEF\xBF\xBD";

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

TEST(Utf16LineDecoder, DecodesTheSameWhereverTheBlocksSplit) {
    // The surrogate cases turn on what comes next. Of D83D D83D DE00, the first unit has no
    // partner and becomes a replacement, while the second pairs with DE00 to one character. After
    // a lone D83D followed by 'b', the 'b' must survive.
    const std::vector<DecodeCase> cases = {
        {"ascii lines", utf16le("one") + kCrLf + utf16le("two") + kCrLf, {"one", "two"}},
        {"LF alone ends a line", utf16le("a\nb\n"), {"a", "b"}},
        {"empty lines", kCrLf + kCrLf, {"", ""}},
        {"two and three byte UTF-8", utf16le("\xC3\xBC \xE2\x82\xAC") + kCrLf, {"\xC3\xBC \xE2\x82\xAC"}},
        {"a pair outside the BMP", utf16le("x\xF0\x9F\x98\x80y") + kCrLf, {"x\xF0\x9F\x98\x80y"}},
        {"an unpaired high surrogate", utf16le("a") + codeUnit(0xD83D) + utf16le("b") + kCrLf,
         {"a" + kReplacement + "b"}},
        {"an unpaired low surrogate", utf16le("a") + codeUnit(0xDE00) + utf16le("b") + kCrLf,
         {"a" + kReplacement + "b"}},
        {"a high surrogate before the line end", utf16le("a") + codeUnit(0xD83D) + kCrLf, {"a" + kReplacement}},
        {"two high surrogates", codeUnit(0xD83D) + codeUnit(0xD83D) + codeUnit(0xDE00) + kCrLf,
         {kReplacement + "\xF0\x9F\x98\x80"}},
        {"a CR alone ends a line (old Mac line ends)", utf16le("a\rb") + kCrLf, {"a", "b"}},
        {"CR-only lines", utf16le("a\rb\rc\r"), {"a", "b", "c"}},
        {"mixed line ends", utf16le("a\r\nb\nc\rd") + kCrLf, {"a", "b", "c", "d"}},
        {"an empty line between CRs", utf16le("a\r\rb\r"), {"a", "", "b"}},
        {"a mark after a line end begins a section", utf16le("a") + kCrLf + codeUnit(0xFEFF) + utf16le("b") + kCrLf,
         {"a", "b"}},
        {"a mark inside a line ends it", utf16le("a") + codeUnit(0xFEFF) + utf16le("b") + kCrLf, {"a", "b"}},
        {"escaped line breaks are text", utf16le("a\\r\\nb") + kCrLf, {"a\\r\\nb"}},
    };
    for (const auto& c : cases) {
        // Blocks of 1 cut every unit in half; blocks of 2 part a CR from its LF and a high
        // surrogate from its low one; 3 and 5 are odd, so the cut wanders through the units; 4096
        // takes each case whole. A CR at a block's end must not yield an extra empty line when the
        // LF comes with the next.
        for (std::size_t block : {1u, 2u, 3u, 5u, 4096u}) {
            EXPECT_EQ(decode(c.bytes, block), c.lines) << c.name << ", blocks of " << block;
        }
    }
}

// Plain ASCII is decoded many units at a time: whatever stands at any place
// of such a run, a line end, a mark, a character that is not ASCII or the
// controls and characters at the run's bounds, is seen where it stands.
TEST(Utf16LineDecoder, SeesEveryUnitOfAnAsciiRunWhereverItStands) {
    struct Unit {
        const char* name;
        std::string bytes;  // the unit (or pair) as UTF-16LE
        std::string text;   // what it becomes inside a line, or empty where it ends the line
        bool endsLine;
    };
    // The values sit beside those that matter: 0C and 0E on either side of CR, 7F and 80 at the
    // edge of ASCII. U+2E0A has the low byte 0A, so a search that looked at single bytes would
    // take it for a line feed.
    const std::vector<Unit> units = {
        {"LF", utf16le("\n"), "", true},
        {"CR", utf16le("\r"), "", true},
        {"a mark", codeUnit(0xFEFF), "", true},
        {"tab", utf16le("\t"), "\t", false},
        {"U+000E", codeUnit(0x0E), "\x0E", false},
        {"U+000C", codeUnit(0x0C), "\x0C", false},
        {"DEL", codeUnit(0x7F), "\x7F", false},
        {"U+0080", codeUnit(0x80), "\xC2\x80", false},
        {"U+00E9", codeUnit(0xE9), "\xC3\xA9", false},
        {"U+0100", codeUnit(0x100), "\xC4\x80", false},
        {"U+2E0A", codeUnit(0x2E0A), "\xE2\xB8\x8A", false},
        {"a pair", codeUnit(0xD83D) + codeUnit(0xDE00), "\xF0\x9F\x98\x80", false},
    };
    const std::string run = "abcdefghijklmnopqrstuvwx";
    for (const auto& unit : units) {
        // The run has 24 letters, so the unit is tried at 25 places, from before the first letter
        // to behind the last, right before the line end. There a unit that ends the line leaves an
        // empty line after it.
        for (std::size_t at = 0; at <= run.size(); ++at) {
            const std::string before = run.substr(0, at);
            const std::string after = run.substr(at);
            const std::string bytes = utf16le(before) + unit.bytes + utf16le(after) + kCrLf;
            std::vector<std::string> lines;
            if (!unit.endsLine) {
                lines = {before + unit.text + after};
            } else if (at == 0 && unit.bytes == codeUnit(0xFEFF)) {
                lines = {after};  // a mark at a line's start ends no line
            } else {
                // At place 0, LF and CR give an empty first line, unlike the mark.
                lines = {before, after};
            }
            // 4096 holds the whole text, so the run comes in one piece; 7 bytes are three and a
            // half units, so no long run ever forms and the units are cut as well.
            for (std::size_t block : {4096u, 7u}) {
                EXPECT_EQ(decode(bytes, block), lines) << unit.name << " at " << at << ", blocks of " << block;
            }
        }
    }
}

TEST(Utf16LineDecoder, HoldsALineWithoutItsEndUntilFinished) {
    const std::string bytes = utf16le("done") + kCrLf + utf16le("torn");
    // The two calls differ only in finish, so 'torn' comes out through finish alone.
    EXPECT_EQ(decode(bytes, 3, false), std::vector<std::string>{"done"});
    EXPECT_EQ(decode(bytes, 3, true), (std::vector<std::string>{"done", "torn"}));
}

TEST(Utf16LineDecoder, CompletesAHeldLineWithTheNextBlock) {
    CollectingSink sink;
    trelm::Utf16LineDecoder decoder(sink);
    const std::string first = utf16le("to");
    const std::string second = utf16le("rn") + kCrLf;
    decoder.feed(reinterpret_cast<const unsigned char*>(first.data()), first.size());
    // The cut falls between two whole letters, so what is held here is decoded text without a line
    // end, not half a unit.
    EXPECT_TRUE(decoder.holdsText());
    decoder.feed(reinterpret_cast<const unsigned char*>(second.data()), second.size());
    EXPECT_FALSE(decoder.holdsText());
    EXPECT_EQ(sink.lines, std::vector<std::string>{"torn"});
}

TEST(Utf16LineDecoder, ShowsAnOddLastByteAndALoneHighSurrogateAsReplacements) {
    // The single byte 'b' is half a unit. It can only be judged at the end, since another byte
    // might have completed it; the same holds for the high surrogate below.
    EXPECT_EQ(decode(utf16le("a") + "b", 1), std::vector<std::string>{"a" + kReplacement});
    EXPECT_EQ(decode(utf16le("a") + codeUnit(0xD800), 1), std::vector<std::string>{"a" + kReplacement});
}

// A line that never ends is given out in pieces once it has grown past the
// limit, so that what is held stays bounded; none of its text is lost, and
// the line after it is whole.
TEST(Utf16LineDecoder, CutsALineThatNeverEndsAtItsLimit) {
    constexpr std::size_t kBlockBytes = 64 * 1024;
    // Two and a half limits are enough for two cuts and a remainder that stays under the limit, so
    // long as the limit is large against a block.
    const std::size_t endless = trelm::kMaxLineBytes * 5 / 2;
    const std::string bytes = utf16le(std::string(endless, 'a')) + kCrLf + utf16le("next") + kCrLf;

    CollectingSink sink;
    trelm::Utf16LineDecoder decoder(sink);
    for (std::size_t at = 0; at < bytes.size(); at += kBlockBytes) {
        const std::size_t size = std::min(kBlockBytes, bytes.size() - at);
        // Fed straight from the text without the copies that decode makes; the last block is
        // shorter than the others.
        decoder.feed(reinterpret_cast<const unsigned char*>(bytes.data()) + at, size);
    }
    decoder.finish();

    ASSERT_EQ(sink.lines.size(), 4u);  // two cut pieces, the rest, "next"
    std::size_t total = 0;
    for (std::size_t i = 0; i + 1 < sink.lines.size(); ++i) {
        const std::string& piece = sink.lines[i];
        EXPECT_EQ(piece.find_first_not_of('a'), std::string::npos) << i;
        // A block of 64 KiB is 32768 units, each one byte of UTF-8 here. A cut made when the held
        // text has passed the limit can therefore overshoot by at most kBlockBytes / 2. The third
        // piece is the remainder and has no lower bound.
        if (i < 2) {
            EXPECT_GT(piece.size(), trelm::kMaxLineBytes) << i;
            EXPECT_LE(piece.size(), trelm::kMaxLineBytes + kBlockBytes / 2) << i;
        }
        total += piece.size();
    }
    // The pieces add up to the whole line, so a cut neither drops nor repeats a letter.
    EXPECT_EQ(total, endless);
    EXPECT_EQ(sink.lines.back(), "next");
}

}  // namespace
