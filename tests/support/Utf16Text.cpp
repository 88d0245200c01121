/*
 * Builds the bytes of UTF-16LE logs from UTF-8 lines. Each character becomes one or two code
 * units, and each unit goes out low byte first.
 */
#include "Utf16Text.h"

namespace testing_support {

std::string codeUnit(unsigned unit) {
    std::string bytes;
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
    return bytes;
}

std::string utf16le(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        unsigned c = lead;
        std::size_t length = 1;
        if (lead >= 0xF0) {
            c = lead & 0x07;
            length = 4;
        } else if (lead >= 0xE0) {
            c = lead & 0x0F;
            length = 3;
        } else if (lead >= 0xC0) {
            c = lead & 0x1F;
            length = 2;
        }
        // The bound on i + k keeps a sequence cut short at the end from reading past the text.
        for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += length;
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper ten bits give D83D, the lower ten DE00.
            c -= 0x10000;
            out += codeUnit(0xD800 + (c >> 10));
            out += codeUnit(0xDC00 + (c & 0x3FF));
        } else {
            out += codeUnit(c);
        }
    }
    return out;
}

std::string utf16Log(const std::vector<std::string>& lines, bool withMark) {
    std::string bytes = withMark ? std::string(kUtf16Mark, kUtf16MarkBytes) : std::string();
    for (const auto& line : lines) {
        bytes += utf16le(line);
        // The length is given because the line end contains zero bytes, at which a plain append
        // would stop.
        bytes.append(kUtf16LineEnd, kUtf16LineEndBytes);
    }
    return bytes;
}

}  // namespace testing_support
