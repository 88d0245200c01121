/*
 * Checks and reads a small subset of XML in three passes: bytes are decoded to code points, line
 * ends are folded to LF, and a recursive-descent parser builds the element tree. The strict or
 * lenient choice acts in the decoding pass alone; the parser does not know of it. Names and text
 * go back to UTF-8 as they are stored. The first fault ends the work, leaving its reason in the
 * error string and the elements read so far in the tree.
 */
#include "StrictXml.h"

#include <algorithm>

namespace testing_support {
namespace {

bool isXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool isNameStartChar(char32_t c) {
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(char32_t c) {
    return isNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool isSpace(char32_t c) { return c == 0x20 || c == 0x9 || c == 0xA || c == 0xD; }

// One character at `i`, decoded strictly: no overlong forms, surrogates or
// values above U+10FFFF. Returns its length in bytes, 0 when ill-formed.
std::size_t decodeOne(const std::string& bytes, std::size_t i, char32_t& c) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // The leading bits give the length: 0xE2 shifted by 4 is 0xE, so 3 bytes. A continuation byte
    // such as 0x80 matches no pattern and gives 0.
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > bytes.size()) {
        return 0;
    }
    // The mask drops the length bits, leaving 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E2 82 AC
    // starts as 2, becomes 0x82 and ends as 0x20AC.
    c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(bytes[i + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // Indexed by length, this refuses overlong forms: C0 80 decodes to 0, below the 0x80 that two
    // bytes must reach.
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    return length;
}

constexpr char32_t kReplacementCharacter = 0xFFFD;

// Strictly, or with every ill-formed byte and every character XML cannot
// carry taken as U+FFFD, when only the markup is judged.
bool decodeUtf8(const std::string& bytes, XmlCharacters characters, std::u32string& text, std::string& error) {
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t c = 0;
        const std::size_t length = decodeOne(bytes, i, c);
        if (length == 0) {
            if (characters == XmlCharacters::kStrict) {
                error = "ill-formed UTF-8 at byte " + std::to_string(i);
                return false;
            }
            text.push_back(kReplacementCharacter);
            // Only one byte is skipped, so that the next is judged afresh and markup after a
            // broken sequence is not swallowed: E2 82 '<' gives two U+FFFD and then '<'.
            ++i;
            continue;
        }
        if (!isXmlChar(c)) {
            if (characters == XmlCharacters::kStrict) {
                error = "U+" + std::to_string(static_cast<unsigned long>(c)) + " (decimal) is no XML character";
                return false;
            }
            c = kReplacementCharacter;
        }
        text.push_back(c);
        i += length;
    }
    return true;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Each method reads one construct at at_ and leaves at_ behind it, or returns false with the
// reason in error. Callers pass a false straight up, so nothing is read after a fault.
class Parser {
public:
    explicit Parser(std::u32string text) : text_(std::move(text)) {}

    bool document(XmlElement& root) {
        skipSpace();
        if (!element(root)) {
            return false;
        }
        skipSpace();
        // White space is all that may surround the root element, so anything left over is a fault.
        return at_ == text_.size() || fail("content after the root element");
    }

    std::string error;

private:
    bool fail(const std::string& reason) {
        // The first reason is kept, as callers may call fail again for the same fault. The
        // position counts characters after line ends were folded, not bytes.
        if (error.empty()) {
            error = reason + " at character " + std::to_string(at_);
        }
        return false;
    }
    bool more() const { return at_ < text_.size(); }
    // 0 can stand for the end because decoding lets no U+0000 through: it is refused or replaced.
    char32_t peek() const { return more() ? text_[at_] : 0; }
    bool lookingAt(const char* literal) const {
        std::size_t i = at_;
        for (; *literal != '\0'; ++literal, ++i) {
            if (i >= text_.size() || text_[i] != static_cast<char32_t>(*literal)) {
                return false;
            }
        }
        return true;
    }
    bool expect(char32_t c) {
        if (peek() != c) {
            return fail(std::string("expected '") + static_cast<char>(c) + "'");
        }
        ++at_;
        return true;
    }
    bool skipSpace() {
        const std::size_t start = at_;
        while (more() && isSpace(peek())) {
            ++at_;
        }
        // Tells whether anything was skipped, which element needs to require space between
        // attributes.
        return at_ != start;
    }

    bool name(std::string& out) {
        if (!more() || !isNameStartChar(peek())) {
            return fail("expected a name");
        }
        out.clear();
        while (more() && isNameChar(peek())) {
            appendUtf8(out, text_[at_++]);
        }
        return true;
    }

    // After the '&'.
    bool reference(std::string& out) {
        // For "#x41;" the value goes 4, then 4 * 16 + 1 = 65, and 'A' is appended.
        if (peek() == '#') {
            ++at_;
            const bool hex = peek() == 'x';
            if (hex) {
                ++at_;
            }
            unsigned long long value = 0;
            std::size_t digits = 0;
            for (; more() && peek() != ';'; ++at_, ++digits) {
                const char32_t c = peek();
                int digit = c >= '0' && c <= '9' ? static_cast<int>(c - '0') : -1;
                if (hex && digit < 0) {
                    digit = c >= 'a' && c <= 'f' ? static_cast<int>(c - 'a' + 10)
                            : c >= 'A' && c <= 'F' ? static_cast<int>(c - 'A' + 10)
                                                   : -1;
                }
                // Checking before the multiplication keeps the value far below overflow however
                // many digits follow. The last digit is thus not yet covered, hence the second
                // range check after the loop.
                if (digit < 0 || value > 0x10FFFF) {
                    return fail("bad character reference");
                }
                value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
            }
            // References to characters XML cannot carry, such as "&#0;", are refused even with
            // kMarkupOnly, which affects only the raw bytes.
            if (digits == 0 || !expect(';') || value > 0x10FFFF || !isXmlChar(static_cast<char32_t>(value))) {
                return fail("bad character reference");
            }
            appendUtf8(out, static_cast<char32_t>(value));
            return true;
        }
        std::string entity;
        if (!name(entity) || !expect(';')) {
            return false;
        }
        static const std::pair<const char*, char> predefined[] = {
            {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
        for (const auto& known : predefined) {
            if (entity == known.first) {
                // The character goes straight to the output and is not parsed again, so "&lt;"
                // yields a plain '<' and opens no tag.
                out += known.second;
                return true;
            }
        }
        return fail("unknown entity &" + entity + ";");
    }

    bool attributeValue(std::string& out) {
        const char32_t quote = peek();
        if (quote != '"' && quote != '\'') {
            return fail("expected a quoted attribute value");
        }
        ++at_;
        while (more() && peek() != quote) {
            // Stepping past the character here puts at_ behind the '&', where reference expects
            // it.
            const char32_t c = text_[at_++];
            if (c == '<') {
                return fail("'<' in an attribute value");
            }
            if (c == '&') {
                // What a reference yields skips the white-space change below: "&#10;" stays a line
                // feed, while a raw one becomes a space.
                if (!reference(out)) {
                    return false;
                }
            } else {
                // Attribute-value normalisation of white space.
                appendUtf8(out, isSpace(c) ? U' ' : c);
            }
        }
        // Also catches a value cut off by the end of the document, where peek gives 0.
        return expect(quote);
    }

    bool element(XmlElement& out) {
        // The name is stored in the tree at once, so it survives a later fault in the attributes
        // or content.
        if (!expect('<') || !name(out.name)) {
            return false;
        }
        for (;;) {
            const bool spaced = skipSpace();
            // Tested before the space rule, so both "<a>" and "<a >" are accepted.
            if (peek() == '/' || peek() == '>') {
                break;
            }
            if (!spaced) {
                return fail("expected white space before an attribute");
            }
            std::pair<std::string, std::string> attribute;
            if (!name(attribute.first)) {
                return false;
            }
            skipSpace();
            if (!expect('=')) {
                return false;
            }
            skipSpace();
            if (!attributeValue(attribute.second)) {
                return false;
            }
            const auto same = [&](const auto& a) { return a.first == attribute.first; };
            if (std::any_of(out.attributes.begin(), out.attributes.end(), same)) {
                return fail("attribute " + attribute.first + " given twice");
            }
            out.attributes.push_back(std::move(attribute));
        }
        // An empty-element tag has no content and no end tag, so content is not called.
        if (peek() == '/') {
            ++at_;
            return expect('>');
        }
        ++at_;
        return content(out);
    }

    // Up to and including the end tag.
    bool content(XmlElement& out) {
        for (;;) {
            if (!more()) {
                return fail("end of document inside <" + out.name + ">");
            }
            const char32_t c = peek();
            // The two-character openings must be tested before the plain '<' below, which would
            // take them for a child element.
            if (lookingAt("</")) {
                at_ += 2;
                std::string closing;
                if (!name(closing)) {
                    return false;
                }
                if (closing != out.name) {
                    return fail("</" + closing + "> closes <" + out.name + ">");
                }
                skipSpace();
                return expect('>');
            }
            if (lookingAt("<!") || lookingAt("<?")) {
                return fail("markup declarations, comments, CDATA and processing instructions are not supported");
            }
            if (c == '<') {
                // The child joins the tree before it is parsed, so a fault inside it keeps what
                // was read. The reference to it stays valid because this vector does not grow
                // until element returns.
                out.children.emplace_back();
                if (!element(out.children.back())) {
                    return false;
                }
            } else if (c == '&') {
                ++at_;
                if (!reference(out.text)) {
                    return false;
                }
            } else {
                // Only the raw sequence is refused; "]]&gt;" passes, as its '>' comes through
                // reference.
                if (lookingAt("]]>")) {
                    return fail("']]>' in character data");
                }
                appendUtf8(out.text, c);
                ++at_;
            }
        }
    }

    std::u32string text_;
    std::size_t at_ = 0;
};

}  // namespace

// The tree is cleared first, so nothing of an earlier parse remains. The error string is written
// only on failure, so the return value must be tested.
bool parseXml(const std::string& document, XmlElement& root, std::string& error, XmlCharacters characters) {
    root = XmlElement();
    std::u32string decoded;
    if (!decodeUtf8(document, characters, decoded, error)) {
        return false;
    }
    std::u32string text;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        // End-of-line handling: CR LF and a lone CR reach the application as LF.
        if (decoded[i] == 0xD) {
            // CR LF CR becomes two LFs. This runs before references are resolved, so a CR written
            // as "&#13;" is kept.
            text.push_back(0xA);
            if (i + 1 < decoded.size() && decoded[i + 1] == 0xA) {
                ++i;
            }
        } else {
            text.push_back(decoded[i]);
        }
    }
    Parser parser(std::move(text));
    if (!parser.document(root)) {
        error = parser.error;
        return false;
    }
    return true;
}

// Only the verdict of the strict decoding is used; empty text passes.
bool holdsOnlyXmlCharacters(const std::string& text) {
    std::u32string decoded;
    std::string error;
    return decodeUtf8(text, XmlCharacters::kStrict, decoded, error);
}

}  // namespace testing_support
