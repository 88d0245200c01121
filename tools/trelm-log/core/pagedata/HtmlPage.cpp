/*
 * Assembles the fixed text of a self-contained HTML page and escapes log text for the JSON blocks
 * inside it. The pieces must be written in order: pageStart() leaves the rows block open, kRowsEnd
 * closes it and opens the second block, and pageEnd() closes that one and adds the script. The
 * policy admits style and script by their hashes, so both must stand between their tags byte for
 * byte as they were hashed.
 */
#include "pagedata/HtmlPage.h"

#include "output/JsonWriter.h"
#include "pagedata/PageAssets.h"

#include <cstdint>

namespace trelm {
namespace {

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kEscapedLessThan[] = "\\u003c";

// A character that is no hex digit counts as 0.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

}  // namespace

std::string base64FromHex(std::string_view hex) {
    std::string bytes;
    // Takes two digits at a time; a single digit left at the end is ignored.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(hexValue(hex[i]) * 16 + hexValue(hex[i + 1])));
    }
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        // Three bytes make four digits, and "=" fills the places of missing bytes: "4d61" gives
        // "TWE=" and "4d" gives "TQ==".
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (left > 1) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(kBase64Digits[(group >> 18) & 63]);
        out.push_back(kBase64Digits[(group >> 12) & 63]);
        out.push_back(left > 1 ? kBase64Digits[(group >> 6) & 63] : '=');
        out.push_back(left > 2 ? kBase64Digits[group & 63] : '=');
    }
    return out;
}

void appendScriptJson(std::string& out, std::string_view text) {
    // '<' is never part of a multi-byte UTF-8 sequence, so the text can be
    // split at it and each piece escaped on its own.
    for (;;) {
        const std::size_t at = text.find('<');
        if (at == std::string_view::npos) {
            appendJsonEscaped(out, text);
            return;
        }
        appendJsonEscaped(out, text.substr(0, at));
        out.append(kEscapedLessThan);
        text.remove_prefix(at + 1);
    }
}

std::string contentSecurityPolicy() {
    // The policy wants hashes in base64, while the page's constants hold them in hex.
    return std::string("default-src 'none'; script-src 'sha256-") + base64FromHex(page::kScriptSha256Hex) +
           "'; style-src 'sha256-" + base64FromHex(page::kStyleSha256Hex) +
           "'; img-src 'none'; connect-src 'none'; base-uri 'none'; form-action 'none'";
}

std::string pageStart() {
    return std::string("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<meta http-equiv=\"Content-Security-Policy\" content=\"") +
           contentSecurityPolicy() +
           "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>trelm-log</title>\n<style>" +
           page::kStyle + "</style>\n</head>\n<body>\n" + page::kBody +
           "<script type=\"application/json\" id=\"trelm-rows\">[\n";
}

// The script stands after both data blocks, so they are already in the document when it runs.
std::string pageEnd() { return std::string("</script>\n<script>") + page::kScript + "</script>\n</body>\n</html>\n"; }

}  // namespace trelm
