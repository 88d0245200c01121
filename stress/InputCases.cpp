#include "InputCases.h"

#include <cstddef>
#include <iterator>

namespace stress {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kLargeText = 64 * 1024;
// The logger formats messages into 4096 bytes: the lengths around that cut.
constexpr std::size_t kFormatCut = 4094;
// One text in this many of the long kind is 1 MiB (when large texts are on),
// one in kLargeOdds / 8 is 64 KiB.
constexpr unsigned kLargeOdds = 400;
constexpr unsigned kSigninPositions = 5;
constexpr unsigned kSignoutPositions = 2;

const char* const kIllFormedUtf8[] = {
    "\x80", "\xBF", "\xC0\xAF", "\xC1\xBF", "\xE0\x80\xAF", "\xE2\x82", "\xED\xA0\x80", "\xED\xBF\xBF",
    "\xF0\x82\x82\xAC", "\xF4\x90\x80\x80", "\xF5", "\xFE", "\xFF", "\xC3", "\xE2\x28\xA1", "\xF0\x9F\x98",
};
const char* const kXmlMetacharacters[] = {
    "<", ">", "&", "\"", "'", "]]>", "<![CDATA[x]]>", "&amp;", "&lt;", "</Status>", "<Status>", "</QXRKSVStatus>",
    "&#0;", "&#x1;", "<?xml version=\"1.0\"?>", "<!--", "-->", "<a b='c'>", "&unknown;", "a & b < c > d",
};
const char* const kLineBreaks[] = {"a\r\nb", "\r", "\n", "\r\n\r\n", "line1\nline2", "\n\r", "x\ry"};
const char* const kPrintfSequences[] = {
    "%s", "%n", "%x%x%x%x", "%s%s%s%s%s%s%s%s%n", "%ls", "%hs", "%99999d", "%*d", "%.*s", "%%", "%S", "%c%c%c",
    "%p%p", "%1$s", "%I64d", "%08.3f", "%s %n %x",
};
const char* const kTokens[] = {
    "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2lnbmF0dXJl",
    "Bearer eyJhbGciOiJSUzI1NiIsInR5cCI6IkpXVCJ9.eyJpc3MiOiJ4In0.abc",
    "status eyJ then later .eyJ here",
    "eyJ.eyJ",
    "eyJ",
    ".eyJ",
    "EYJ.EYJ",
    "x.eyJabc eyJdef",
};

template <typename Table>
std::string pick(std::mt19937& random, const Table& table) {
    return table[random() % std::size(table)];
}

std::string randomBytes(std::mt19937& random, std::size_t length) {
    std::string bytes(length, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(1 + random() % 255);  // a NUL would only end the text sooner
    }
    return bytes;
}

std::string repeatedTo(const std::string& piece, std::size_t length) {
    std::string text;
    text.reserve(length + piece.size());
    while (text.size() < length) {
        text += piece;
    }
    text.resize(length);
    return text;
}

}  // namespace

unsigned inputKinds() { return 10; }

std::string InputGenerator::text() {
    switch (random_() % inputKinds()) {
    case 0:
        return randomBytes(random_, 1 + random_() % 64);
    case 1:
        return "a" + pick(random_, kIllFormedUtf8) + "b" + pick(random_, kIllFormedUtf8);
    case 2: {
        // Long texts: 1 byte, around the formatting cut, 64 KiB, 1 MiB.
        const unsigned roll = random_() % kLargeOdds;
        const std::string piece = roll % 2 == 0 ? "<&>" : "abcdefgh";
        if (large_ && roll == 0) {
            return repeatedTo(piece, kMiB);
        }
        if (roll < kLargeOdds / 8) {
            return repeatedTo(piece, kLargeText);
        }
        if (roll < kLargeOdds / 2) {
            return repeatedTo(piece, kFormatCut - 2 + random_() % 5);
        }
        return std::string(1, static_cast<char>('a' + random_() % 26));
    }
    case 3:
        return pick(random_, kXmlMetacharacters) + "x" + pick(random_, kXmlMetacharacters);
    case 4:
        return pick(random_, kLineBreaks);
    case 5: {
        std::string controls;
        for (int i = 0; i < 8; ++i) {
            const unsigned code = random_() % 33;
            controls += static_cast<char>(code == 32 ? 0x7F : 1 + code % 31);
        }
        return controls;
    }
    case 6:
        return pick(random_, kPrintfSequences) + pick(random_, kPrintfSequences);
    case 7:
        return pick(random_, kTokens);
    case 8:
        return std::string();
    default:
        return "plain status " + std::to_string(random_() % 1000);
    }
}

ExportCall InputGenerator::next() {
    ExportCall call;
    const unsigned index = calls_++;
    call.signout = index % 2 == 1;
    // Null pointers take every combination of positions in turn.
    const unsigned positions = call.signout ? kSignoutPositions : kSigninPositions;
    const unsigned nulls = (index / 2) % (1u << positions);
    for (unsigned p = 0; p < positions; ++p) {
        call.present[p] = (nulls & (1u << p)) == 0;
        if (call.present[p]) {
            call.texts[p] = text();
        }
    }
    return call;
}

}  // namespace stress
