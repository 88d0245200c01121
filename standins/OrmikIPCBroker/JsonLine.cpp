#include "JsonLine.h"

#include "platform/Utf8Sequence.h"

#include <cstdio>

namespace ormik_broker {

std::string jsonStringContent(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const platform::Utf8Sequence sequence = platform::nextUtf8Sequence(text, at);
        if (!sequence.wellFormed) {
            escaped += "\\ufffd";
        } else {
            switch (sequence.codePoint) {
            case U'"': escaped += "\\\""; break;
            case U'\\': escaped += "\\\\"; break;
            case U'\b': escaped += "\\b"; break;
            case U'\f': escaped += "\\f"; break;
            case U'\n': escaped += "\\n"; break;
            case U'\r': escaped += "\\r"; break;
            case U'\t': escaped += "\\t"; break;
            default:
                if (sequence.codePoint < 0x20) {
                    char unicode[8];
                    std::snprintf(unicode, sizeof unicode, "\\u%04x", static_cast<unsigned>(sequence.codePoint));
                    escaped += unicode;
                } else {
                    escaped.append(text, at, sequence.length);
                }
                break;
            }
        }
        at += sequence.length;
    }
    return escaped;
}

std::string messageJsonLine(const std::string& type, const std::string& payload) {
    return "{\"type\":\"" + jsonStringContent(type) + "\",\"payload\":\"" + jsonStringContent(payload) + "\"}\n";
}

}  // namespace ormik_broker
