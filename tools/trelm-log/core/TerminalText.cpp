#include "TerminalText.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace trelm {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr unsigned char kC1Lead = 0xC2;  // U+0080 to U+00BF in UTF-8; C1 is 80 to 9F after it

// Bytes that may begin something to escape; the rest is copied a run at a time.
const std::array<bool, 256>& suspectBytes() {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> suspect{};
        for (int c = 0; c < 0x20; ++c) suspect[c] = c != '\t';
        suspect[0x7F] = true;
        suspect[kC1Lead] = true;
        return suspect;
    }();
    return table;
}

}  // namespace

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
        if (c != kC1Lead) {
            escape(i, 1, "\\x", c);
            continue;
        }
        const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (next >= 0x80 && next <= 0x9F) {
            escape(i, 2, "\\u00", next);
            ++i;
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
        if (!hasBelow(word, 0x20) && !hasByte(word, 0x7F) && !hasByte(word, kC1Lead)) {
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
