#include "broadcast/StatusPayload.h"

#include "broadcast/BroadcastConstants.h"

namespace halvex {

std::string escapeXmlText(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += c; break;
        }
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
