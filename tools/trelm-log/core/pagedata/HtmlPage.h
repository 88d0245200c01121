#pragma once

#include <string>
#include <string_view>

namespace trelm {

// The page's fixed text around its data: the head with its
// Content-Security-Policy and style, the body's frame, and the opening and
// closing of the two data blocks, which are JSON inside
// <script type="application/json"> and never run.
std::string pageStart();
constexpr std::string_view kRowsEnd = "\n]</script>\n<script type=\"application/json\" id=\"trelm-data\">";
std::string pageEnd();

// The policy: nothing from anywhere, only the page's own style and script.
std::string contentSecurityPolicy();

// Standard base64 of the bytes that `hex` spells.
std::string base64FromHex(std::string_view hex);

// Appends `text` as the inside of a JSON string that sits in an HTML script
// block: as JSON text, with every '<' written as \u003c, so that no
// "</script>" or "<!--" in a log's text can end the block or change how it is read.
void appendScriptJson(std::string& out, std::string_view text);

}  // namespace trelm
