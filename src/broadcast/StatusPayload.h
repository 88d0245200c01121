#pragma once

#include <string>

namespace halvex {

// The XML payloads of the two status messages. The host's texts go in byte
// for byte, except for what would keep the payload from being well-formed
// XML or would not come back unchanged from an XML parser (see
// escapeXmlText), so that every payload holds exactly the elements of its
// kind and every receiver reads the status the host sent.
std::string signinPayload(const std::string& status, const std::string& callerId);
std::string signoutPayload(const std::string& status);

// Character data for an element: & < > become &amp; &lt; &gt; and a
// carriage return &#13; (a parser would read a raw one as a line feed).
// What XML 1.0 cannot carry at all, the C0 controls other than tab, line
// feed and carriage return, U+FFFE, U+FFFF and every ill-formed UTF-8
// sequence, becomes U+FFFD, one for each maximal ill-formed subpart.
// Every other byte is kept.
std::string escapeXmlText(const std::string& text);

}  // namespace halvex
