/*
 * Decodes the bytes to code units first and splits them at CR LF afterwards, so a line end is
 * matched only on whole units.
 */
#include "logformat/LogLines.h"

#include "logformat/LogFormat.h"

#include <iterator>

namespace trelm {

std::vector<std::wstring> wideLogLines(const std::vector<unsigned char>& bytes, std::size_t from) {
    constexpr std::size_t markBytes = sizeof kUtf16LeMark;
    if (from < markBytes && bytes.size() >= markBytes && bytes[0] == kUtf16LeMark[0] && bytes[1] == kUtf16LeMark[1]) {
        from = markBytes;
    }
    std::wstring text;
    if (from < bytes.size()) {
        text.reserve((bytes.size() - from) / 2);
    }
    // Low byte first: 0x41 0x00 gives 'A'. An odd last byte, half a unit, is left out.
    for (std::size_t i = from; i + 1 < bytes.size(); i += 2) {
        text.push_back(static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    const std::wstring lineEnd(std::begin(kLineEnd), std::end(kLineEnd) - 1);
    std::vector<std::wstring> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find(lineEnd, start);
        if (end == std::wstring::npos) {
            end = text.size();
        }
        lines.emplace_back(text, start, end - start);
        // Two line ends in a row give an empty line; one at the very end adds none.
        start = end + lineEnd.size();
    }
    return lines;
}

}  // namespace trelm
