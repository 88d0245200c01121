/*
 * Cuts a text at its line feeds, copying each line without its line end.
 */
#include "TextLines.h"

namespace testing_support {

std::vector<std::string> textLines(std::string_view text) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        // Taken before end moves back over a CR, so the next line starts after the LF.
        const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) {
            end = text.size();
        } else if (end > start && text[end - 1] == '\r') {
            --end;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = next;
    }
    return lines;
}

}  // namespace testing_support
