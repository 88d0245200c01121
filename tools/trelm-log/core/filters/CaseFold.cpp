/*
 * Folds characters by table so that text can be compared without regard to case. Three tables hold
 * the rules beyond ASCII: simpleFold reads them from capital to small letter, and caseVariants
 * reads the same tables backwards, so an added entry changes both. appendFolded runs a whole UTF-8
 * string through simpleFold, and containsFolded does so to the searched text unless both sides are
 * ASCII. The part searched for is never folded here: the caller must have done it.
 */
#include "filters/CaseFold.h"

#include "filters/PatternText.h"

#include <algorithm>
#include <cstring>

namespace trelm {
namespace {

// A run of capitals that fold by one offset.
struct Shifted {
    std::uint32_t low, high;
    // Signed, as some runs fold downwards: 0x1F08 with -8 gives 0x1F00.
    std::int32_t delta;
};
constexpr Shifted kShifted[] = {
    {0x41, 0x5A, 32},       {0xC0, 0xD6, 32},     {0xD8, 0xDE, 32},     {0x388, 0x38A, 37},   {0x38E, 0x38F, 63},
    {0x391, 0x3A1, 32},     {0x3A3, 0x3AB, 32},   {0x3FD, 0x3FF, -130}, {0x400, 0x40F, 80},   {0x410, 0x42F, 32},
    {0x531, 0x556, 48},     {0x10A0, 0x10C5, 7264}, {0x13F8, 0x13FD, -8}, {0x1F08, 0x1F0F, -8}, {0x1F18, 0x1F1D, -8},
    {0x1F28, 0x1F2F, -8},   {0x1F38, 0x1F3F, -8}, {0x1F48, 0x1F4D, -8}, {0x1F68, 0x1F6F, -8}, {0x2160, 0x216F, 16},
    {0x24B6, 0x24CF, 26},   {0x2C00, 0x2C2F, 48}, {0xFF21, 0xFF3A, 32}, {0x10400, 0x10427, 40},
};
// Runs where a capital and its small letter alternate, the capital first.
struct Paired {
    // Whether a character is the capital depends on its distance from low, not on its own parity:
    // 0x100 and 0x139 are both capitals. A run must therefore start on a capital.
    std::uint32_t low, high;
};
constexpr Paired kPaired[] = {
    {0x100, 0x12F},   {0x132, 0x137},   {0x139, 0x148},   {0x14A, 0x177},   {0x179, 0x17E},   {0x182, 0x185},
    {0x187, 0x188},   {0x18B, 0x18C},   {0x191, 0x192},   {0x198, 0x199},   {0x1A0, 0x1A5},   {0x1A7, 0x1A8},
    {0x1AC, 0x1AD},   {0x1AF, 0x1B0},   {0x1B3, 0x1B6},   {0x1B8, 0x1B9},   {0x1BC, 0x1BD},   {0x1CD, 0x1DC},
    {0x1DE, 0x1EF},   {0x1F4, 0x1F5},   {0x1F8, 0x21F},   {0x222, 0x233},   {0x23B, 0x23C},   {0x241, 0x242},
    {0x246, 0x24F},   {0x370, 0x373},   {0x376, 0x377},   {0x3D8, 0x3EF},   {0x3F7, 0x3F8},   {0x3FA, 0x3FB},
    {0x460, 0x481},   {0x48A, 0x4BF},   {0x4C1, 0x4CE},   {0x4D0, 0x52F},   {0x1E00, 0x1E95}, {0x1EA0, 0x1EFF},
    {0x2C60, 0x2C61}, {0x2C67, 0x2C6C}, {0x2C72, 0x2C73}, {0x2C75, 0x2C76}, {0x2C80, 0x2CE3}, {0x2CEB, 0x2CEE},
    {0xA640, 0xA66D}, {0xA680, 0xA69B}, {0xA722, 0xA72F}, {0xA732, 0xA76F}, {0xA779, 0xA77C}, {0xA77E, 0xA787},
    {0xA78B, 0xA78C}, {0xA790, 0xA793}, {0xA796, 0xA7A9},
};
// One character to another.
struct Single {
    // Several characters may share one target, as 0x1C4 and 0x1C5 both go to 0x1C6.
    std::uint32_t from, to;
};
constexpr Single kSingles[] = {
    {0xB5, 0x3BC},   {0x178, 0xFF},   {0x17F, 0x73},   {0x1C4, 0x1C6},  {0x1C5, 0x1C6},   {0x1C7, 0x1C9},
    {0x1C8, 0x1C9},  {0x1CA, 0x1CC},  {0x1CB, 0x1CC},  {0x1F1, 0x1F3},  {0x1F2, 0x1F3},   {0x345, 0x3B9},
    {0x37F, 0x3F3},  {0x386, 0x3AC},  {0x38C, 0x3CC},  {0x3C2, 0x3C3},  {0x3CF, 0x3D7},   {0x3D0, 0x3B2},
    {0x3D1, 0x3B8},  {0x3D5, 0x3C6},  {0x3D6, 0x3C0},  {0x3F0, 0x3BA},  {0x3F1, 0x3C1},   {0x3F4, 0x3B8},
    {0x3F5, 0x3B5},  {0x3F9, 0x3F2},  {0x4C0, 0x4CF},  {0x10C7, 0x2D27}, {0x10CD, 0x2D2D}, {0x1E9B, 0x1E61},
    {0x1E9E, 0xDF},  {0x1FBE, 0x3B9}, {0x2126, 0x3C9}, {0x212A, 0x6B},  {0x212B, 0xE5},   {0x2132, 0x214E},
    {0x2183, 0x2184},
};

bool isAscii(std::string_view text) {
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        // The mask picks the top bit of each of the eight bytes, so byte order makes no
        // difference. memcpy lets the word be read from any alignment.
        if ((word & 0x8080808080808080ull) != 0) {
            return false;
        }
    }
    for (; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x80) {
            return false;
        }
    }
    return true;
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::uint32_t simpleFold(std::uint32_t c) {
    if (c < 0x80) {
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    }
    for (const Shifted& run : kShifted) {
        if (c >= run.low && c <= run.high) {
            return static_cast<std::uint32_t>(static_cast<std::int32_t>(c) + run.delta);
        }
    }
    for (const Paired& run : kPaired) {
        if (c >= run.low && c <= run.high) {
            // 0x139 is at distance 0 and becomes 0x13A; 0x13A is at distance 1 and stays.
            return (c - run.low) % 2 == 0 ? c + 1 : c;
        }
    }
    for (const Single& single : kSingles) {
        if (c == single.from) {
            return single.to;
        }
    }
    return c;
}

std::size_t caseVariants(std::uint32_t folded, std::uint32_t (&variants)[kMaxCaseVariants]) {
    std::size_t count = 0;
    const auto add = [&](std::uint32_t c) {
        // Duplicates are dropped and the array is never overrun, but a variant past the limit
        // would be lost silently. 0x3B8 already fills all four places: itself, 0x398, 0x3D1 and
        // 0x3F4.
        if (count < kMaxCaseVariants && std::find(variants, variants + count, c) == variants + count) {
            variants[count++] = c;
        }
    };
    add(folded);
    for (const Shifted& run : kShifted) {
        // Where the subtraction goes below zero, the cast yields a huge number, which the range
        // test then rejects.
        const auto from = static_cast<std::uint32_t>(static_cast<std::int32_t>(folded) - run.delta);
        if (from >= run.low && from <= run.high) {
            add(from);
        }
    }
    for (const Paired& run : kPaired) {
        // The first test keeps folded - 1 - low from wrapping round. For 0x101 in the run from
        // 0x100 the distance is 0, so 0x100 is added.
        if (folded > run.low && folded <= run.high && (folded - 1 - run.low) % 2 == 0) {
            add(folded - 1);
        }
    }
    for (const Single& single : kSingles) {
        if (single.to == folded) {
            add(single.from);
        }
    }
    return count;
}

void appendFolded(std::string& out, std::string_view text) {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    while (!text.empty()) {
        std::size_t length = 1;
        const std::uint32_t c = pattern_text::decodeUtf8(text, length);
        // An ill-formed byte (read as U+FFFD, one byte long) stays as it is.
        if (c == 0xFFFD && text.substr(0, kReplacement.size()) != kReplacement) {
            out.push_back(text[0]);
        } else {
            // The folded form can differ in length: 0x212A takes three bytes and its folding, k,
            // one. Offsets in the result therefore don't fit the original text.
            pattern_text::appendUtf8(out, simpleFold(c));
        }
        text.remove_prefix(length);
    }
}

bool containsFolded(std::string_view text, std::string_view part) {
    if (part.empty()) {
        return true;
    }
    // Most lines and most searches are ASCII: compared as they stand.
    if (isAscii(text) && isAscii(part)) {
        // Only the text's side is lowered, so a capital left in the part would never match. Both
        // sides must be ASCII for this path, because a character such as 0x212A in the text also
        // folds to a plain k.
        const auto found = std::search(text.begin(), text.end(), part.begin(), part.end(),
                                       [](char x, char y) { return lowerAscii(x) == y; });
        return found != text.end();
    }
    // Cleared but not released between calls, so that its memory serves the next line; each thread
    // has its own.
    thread_local std::string folded;
    folded.clear();
    appendFolded(folded, text);
    return folded.find(part) != std::string::npos;
}

}  // namespace trelm
