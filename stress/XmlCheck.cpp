#include "XmlCheck.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace stress {
namespace {

bool isNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':'; }
bool isNameChar(char c) {
    return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

// At `at`, just past "&": a known entity or a character reference and its ";".
bool skipReference(const std::string& text, std::size_t& at) {
    static const char* const kEntities[] = {"amp;", "lt;", "gt;", "quot;", "apos;"};
    for (const char* entity : kEntities) {
        if (text.compare(at, std::strlen(entity), entity) == 0) {
            at += std::strlen(entity);
            return true;
        }
    }
    if (at < text.size() && text[at] == '#') {
        const bool hex = at + 1 < text.size() && text[at + 1] == 'x';
        std::size_t digits = at + (hex ? 2 : 1);
        const std::size_t first = digits;
        while (digits < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[digits]))
                                            : std::isdigit(static_cast<unsigned char>(text[digits])))) {
            ++digits;
        }
        if (digits > first && digits < text.size() && text[digits] == ';') {
            at = digits + 1;
            return true;
        }
    }
    return false;
}

bool readName(const std::string& text, std::size_t& at, std::string& name) {
    if (at >= text.size() || !isNameStart(text[at])) {
        return false;
    }
    const std::size_t start = at;
    while (at < text.size() && isNameChar(text[at])) {
        ++at;
    }
    name = text.substr(start, at - start);
    return true;
}

// Elements without attributes, text and references: all the payloads hold.
bool checkMarkup(const std::string& text, std::string& root) {
    std::vector<std::string> open;
    std::size_t at = 0;
    bool rootClosed = false;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '<') {
            ++at;
            const bool closing = at < text.size() && text[at] == '/';
            at += closing ? 1 : 0;
            std::string name;
            if (!readName(text, at, name) || at >= text.size() || text[at] != '>') {
                return false;
            }
            ++at;
            if (closing) {
                if (open.empty() || open.back() != name) {
                    return false;
                }
                open.pop_back();
                rootClosed = open.empty();
            } else {
                if (open.empty() && (rootClosed || !root.empty())) {
                    return false;  // a second root
                }
                if (open.empty()) {
                    root = name;
                }
                open.push_back(name);
            }
        } else if (c == '&') {
            ++at;
            if (!skipReference(text, at)) {
                return false;
            }
        } else if (open.empty()) {
            return false;  // text outside the root
        } else if (c == '>' && at >= 2 && text.compare(at - 2, 3, "]]>") == 0) {
            return false;
        } else {
            ++at;
        }
    }
    return rootClosed && open.empty();
}

// XML 1.0 Char: #x9 | #xA | #xD | [#x20-#xD7FF] | [#xE000-#xFFFD] | [#x10000-#x10FFFF].
bool allowedCharacters(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        unsigned long code = 0;
        std::size_t length = 0;
        if (byte < 0x80) {
            code = byte;
            length = 1;
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            code = byte & 0x1F;
            length = 2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            code = byte & 0x0F;
            length = 3;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            code = byte & 0x07;
            length = 4;
        } else {
            return false;
        }
        if (at + length > text.size()) {
            return false;
        }
        for (std::size_t i = 1; i < length; ++i) {
            const auto next = static_cast<unsigned char>(text[at + i]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        const bool shortest = length == 1 || (length == 2 && code >= 0x80) || (length == 3 && code >= 0x800) ||
                              (length == 4 && code >= 0x10000);
        const bool allowed = code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
                             (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
        if (!shortest || !allowed) {
            return false;
        }
        at += length;
    }
    return true;
}

}  // namespace

XmlVerdict checkXml(const std::string& text) {
    XmlVerdict verdict;
    verdict.wellFormedMarkup = checkMarkup(text, verdict.root);
    verdict.allowedCharacters = allowedCharacters(text);
    return verdict;
}

}  // namespace stress
