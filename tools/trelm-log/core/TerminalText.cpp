#include "TerminalText.h"

#include <array>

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
    const std::array<bool, 256>& suspect = suspectBytes();
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!suspect[c]) {
            continue;
        }
        if (c == kC1Lead) {
            const unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
            if (next < 0x80 || next > 0x9F) {
                continue;
            }
            out.append(text.data() + plain, i - plain);
            out.append("\\u00");
            out.push_back(kHexDigits[next >> 4]);
            out.push_back(kHexDigits[next & 0xF]);
            plain = i + 2;
            ++i;
            continue;
        }
        out.append(text.data() + plain, i - plain);
        out.append("\\x");
        out.push_back(kHexDigits[c >> 4]);
        out.push_back(kHexDigits[c & 0xF]);
        plain = i + 1;
    }
    out.append(text.data() + plain, text.size() - plain);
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
