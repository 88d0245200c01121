#pragma once

#include <string>

namespace ormik_broker {

// One received message as one line of JSON in UTF-8, with its line end:
//   {"type":"...","payload":"..."}\n
// Quotes, backslashes and every control character are escaped (so a
// payload with a line break stays on one line), and each ill-formed UTF-8
// sequence becomes \ufffd; other text is kept as it came.
std::string messageJsonLine(const std::string& type, const std::string& payload);

// The text as the inside of a JSON string (without the quotes).
std::string jsonStringContent(const std::string& text);

}  // namespace ormik_broker
