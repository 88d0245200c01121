#include "broadcast/StatusPayload.h"

#include "broadcast/BroadcastConstants.h"

namespace halvex {
namespace {

// One UTF-8 sequence found in the host's text: its length in bytes and its
// code point, or, for an ill-formed one, the length of its maximal subpart
// and no code point.
struct Utf8Sequence {
    std::size_t length;
    bool wellFormed;
    char32_t codePoint;
};

bool inRange(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

// The ranges are those of the Unicode table of well-formed UTF-8 byte
// sequences: no overlong forms, no surrogates, nothing above U+10FFFF.
Utf8Sequence nextSequence(const std::string& text, std::size_t at) {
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
            return {i, false, 0};
        }
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    return {length, true, codePoint};
}

bool isXmlChar(char32_t c) {
    return c == U'\t' || c == U'\n' || c == U'\r' || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
}

}  // namespace

std::string escapeXmlText(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Sequence sequence = nextSequence(text, at);
        if (!sequence.wellFormed || !isXmlChar(sequence.codePoint)) {
            escaped += kReplacementCharacter;
        } else {
            switch (sequence.codePoint) {
            case U'&': escaped += "&amp;"; break;
            case U'<': escaped += "&lt;"; break;
            case U'>': escaped += "&gt;"; break;
            case U'\r': escaped += "&#13;"; break;
            default: escaped.append(text, at, sequence.length); break;
            }
        }
        at += sequence.length;
    }
    return escaped;
}

std::string signinPayload(const std::string& status, const std::string& callerId) {
    return std::string(kSigninStatus.payloadOpening) + escapeXmlText(status) + kSigninStatus.statusClosing +
           kCallerIdOpening + escapeXmlText(callerId) + kCallerIdClosing + kSigninStatus.payloadClosing;
}

std::string signoutPayload(const std::string& status) {
    return std::string(kSignoutStatus.payloadOpening) + escapeXmlText(status) + kSignoutStatus.statusClosing +
           kSignoutStatus.payloadClosing;
}

}  // namespace halvex
