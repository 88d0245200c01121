/*
 * Builds the XML text of the two status messages by joining the fixed pieces of each kind around
 * the host's texts. Those texts pass through the escaping first, so a status containing markup
 * stays character data and cannot open or close an element.
 */
#include "broadcast/StatusPayload.h"

#include "broadcast/BroadcastConstants.h"
#include "platform/Utf8Sequence.h"

namespace halvex {
namespace {

// Asked only about code points of well-formed sequences; surrogates are not tested for here.
bool isXmlChar(char32_t c) {
    return c == U'\t' || c == U'\n' || c == U'\r' || (c >= 0x20 && c != 0xFFFE && c != 0xFFFF);
}

}  // namespace

std::string escapeXmlText(const std::string& text) {
    std::string escaped;
    // A lower estimate only: the three bytes a&b grow to seven.
    escaped.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const platform::Utf8Sequence sequence = platform::nextUtf8Sequence(text, at);
        if (!sequence.wellFormed || !isXmlChar(sequence.codePoint)) {
            escaped += platform::kUtf8ReplacementCharacter;
        } else {
            switch (sequence.codePoint) {
            case U'&': escaped += "&amp;"; break;
            case U'<': escaped += "&lt;"; break;
            case U'>': escaped += "&gt;"; break;
            case U'\r': escaped += "&#13;"; break;
            default: escaped.append(text, at, sequence.length); break;
            }
        }
        // Ill-formed sequences are stepped over too, so the loop ends only if every reported
        // length is at least 1.
        at += sequence.length;
    }
    return escaped;
}

// An empty caller id still yields its element, with nothing inside.
std::string signinPayload(const std::string& status, const std::string& callerId) {
    return std::string(kSigninStatus.payloadOpening) + escapeXmlText(status) + kSigninStatus.statusClosing +
           kCallerIdOpening + escapeXmlText(callerId) + kCallerIdClosing + kSigninStatus.payloadClosing;
}

std::string signoutPayload(const std::string& status) {
    return std::string(kSignoutStatus.payloadOpening) + escapeXmlText(status) + kSignoutStatus.statusClosing +
           kSignoutStatus.payloadClosing;
}

}  // namespace halvex
