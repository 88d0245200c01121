#pragma once

#include <string>

namespace halvex {

// The XML payloads of the two status messages. The host's texts go in byte
// for byte, except that & < > become &amp; &lt; &gt;, so that every payload
// is well-formed and holds exactly the elements of its kind.
std::string signinPayload(const std::string& status, const std::string& callerId);
std::string signoutPayload(const std::string& status);

std::string escapeXmlText(const std::string& text);

}  // namespace halvex
