/*
 * Decodes one UTF-8 sequence: the lead byte fixes the length and the range of the second byte,
 * then the bytes behind it are checked and added one by one.
 */
#include "platform/Utf8Sequence.h"

namespace platform {
namespace {

bool inRange(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

}  // namespace

Utf8Sequence nextUtf8Sequence(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return {1, true, lead};
    }
    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    char32_t codePoint = 0;
    if (inRange(lead, 0xC2, 0xDF)) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (inRange(lead, 0xE0, 0xEF)) {
        length = 3;
        codePoint = lead & 0x0F;
        // E0 with a second byte below A0 would be overlong; ED with one above 9F would be a
        // surrogate, as ED A0 80 would give U+D800.
        secondLow = lead == 0xE0 ? 0xA0 : 0x80;
        secondHigh = lead == 0xED ? 0x9F : 0xBF;
    } else if (inRange(lead, 0xF0, 0xF4)) {
        length = 4;
        codePoint = lead & 0x07;
        secondLow = lead == 0xF0 ? 0x90 : 0x80;
        secondHigh = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return {1, false, 0};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (at + i >= text.size()) {
            return {i, false, 0};
        }
        const auto byte = static_cast<unsigned char>(text[at + i]);
        const bool fits = i == 1 ? inRange(byte, secondLow, secondHigh) : inRange(byte, 0x80, 0xBF);
        if (!fits) {
            // The failing byte is not counted, so the caller can read it as a new lead: E2 82 41
            // gives length 2.
            return {i, false, 0};
        }
        // E2 82 AC builds up as 0x2, 0x82, 0x20AC.
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    return {length, true, codePoint};
}

}  // namespace platform
