#include "TerminalText.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace trelm {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr unsigned char kC1Lead = 0xC2;  // U+0080 to U+00BF in UTF-8; C1 is 80 to 9F after it

// The lead bytes of the format controls' UTF-8 (U+00AD behind C2, U+0600
// to U+08E2 behind D8 to E0, U+180E behind E1, U+200B to U+206F behind E2,
// U+FEFF and U+FFF9 to U+FFFB behind EF, the rest of the planes above behind
// F0 and F3).
constexpr unsigned char kFormatLeads[] = {0xD8, 0xDB, 0xDC, 0xE0, 0xE1, 0xE2, 0xEF, 0xF0, 0xF3};

// Bytes that may begin something to escape; the rest is copied a run at a time.
const std::array<bool, 256>& suspectBytes() {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> suspect{};
        for (int c = 0; c < 0x20; ++c) suspect[c] = c != '\t';
        suspect[0x7F] = true;
        suspect[kC1Lead] = true;
        for (unsigned char lead : kFormatLeads) suspect[lead] = true;
        return suspect;
    }();
    return table;
}

// The code point of a well-formed UTF-8 sequence at `at` and its length, or 0.
std::size_t decodeAt(std::string_view text, std::size_t at, std::uint32_t& c) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (at + length > text.size() || length == 1) {
        return 0;
    }
    c = lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (next & 0x3F);
    }
    return length;
}

}  // namespace

bool isFormatControl(std::uint32_t c) {
    // Unicode 15's category Cf.
    static constexpr std::uint32_t kRanges[][2] = {
        {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
        {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x202A, 0x202E},
        {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
        {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
        {0xE0020, 0xE007F},
    };
    for (const auto& range : kRanges) {
        if (c >= range[0] && c <= range[1]) {
            return true;
        }
    }
    return false;
}

std::size_t formatControlAt(std::string_view text, std::size_t at, std::uint32_t& c) {
    const std::size_t length = decodeAt(text, at, c);
    return length != 0 && isFormatControl(c) ? length : 0;
}

bool mayHoldFormatControls(std::string_view text) {
    std::size_t i = 0;
    // ASCII, the most of a log, eight bytes at a time.
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if ((word & 0x8080808080808080ull) != 0) {
            break;
        }
    }
    for (char c : text.substr(i)) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == kC1Lead || (byte >= 0xD8 && suspectBytes()[byte])) {
            return true;
        }
    }
    return false;
}

void appendShown(std::string& out, std::string_view text) {
    if (!needsShowing(text)) {
        out.append(text);
        return;
    }
    const std::array<bool, 256>& suspect = suspectBytes();
    std::size_t plain = 0;
    // The text up to `at`, then the control as `prefix` and two hex digits.
    const auto escape = [&](std::size_t at, std::size_t length, const char* prefix, unsigned char control) {
        out.append(text.data() + plain, at - plain);
        out.append(prefix);
        out.push_back(kHexDigits[control >> 4]);
        out.push_back(kHexDigits[control & 0xF]);
        plain = at + length;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!suspect[c]) {
            continue;
        }
        if (c < 0x80) {
            escape(i, 1, "\\x", c);
            continue;
        }
        const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c == kC1Lead && next >= 0x80 && next <= 0x9F) {
            escape(i, 2, "\\u00", next);
            ++i;
            continue;
        }
        std::uint32_t control = 0;
        const std::size_t length = formatControlAt(text, i, control);
        if (length != 0) {
            out.append(text.data() + plain, i - plain);
            out.append(control > 0xFFFF ? "\\U" : "\\u");
            for (int shift = control > 0xFFFF ? 28 : 12; shift >= 0; shift -= 4) {
                out.push_back(kHexDigits[(control >> shift) & 0xF]);
            }
            plain = i + length;
            i += length - 1;
        }
    }
    out.append(text.data() + plain, text.size() - plain);
}

bool needsShowing(std::string_view text) {
    // Eight bytes at a time: a word with no byte below 0x20, no 7F and no C2
    // holds nothing to show; the rest is looked at byte by byte.
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    const auto hasBelow = [](std::uint64_t x, unsigned char n) { return ((x - kOnes * n) & ~x & kHighs) != 0; };
    const auto hasByte = [&](std::uint64_t x, unsigned char b) { return hasBelow(x ^ (kOnes * b), 1); };
    const std::array<bool, 256>& suspect = suspectBytes();
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        // ASCII with no control passes at once; a word with a byte from
        // 0x80 up is looked at byte by byte (it may begin a format control).
        if (!hasBelow(word, 0x20) && !hasByte(word, 0x7F) && (word & kHighs) == 0) {
            continue;
        }
        for (std::size_t k = i; k < i + 8; ++k) {
            if (suspect[static_cast<unsigned char>(text[k])]) {
                return true;
            }
        }
    }
    for (; i < text.size(); ++i) {
        if (suspect[static_cast<unsigned char>(text[i])]) {
            return true;  // a C2 that leads no C1 control is looked at again by appendShown
        }
    }
    return false;
}

std::string shown(std::string_view text) {
    std::string out;
    appendShown(out, text);
    return out;
}

std::size_t cutAtCharacter(std::string_view text, std::size_t limit) {
    if (limit >= text.size()) {
        return text.size();
    }
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return end;
}

}  // namespace trelm
