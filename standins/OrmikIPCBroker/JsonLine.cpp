#include "JsonLine.h"

#include "text/JsonString.h"

namespace ormik_broker {

// The broker's lines stay ASCII wherever the payload was: an ill-formed byte
// shows as the escape "\ufffd", which a reader of the raw line can see.
std::string jsonStringContent(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    text::appendJsonEscaped(escaped, text, text::IllFormedUtf8::kEscaped);
    return escaped;
}

std::string messageJsonLine(const std::string& type, const std::string& payload) {
    return "{\"type\":\"" + jsonStringContent(type) + "\",\"payload\":\"" + jsonStringContent(payload) + "\"}\n";
}

}  // namespace ormik_broker
