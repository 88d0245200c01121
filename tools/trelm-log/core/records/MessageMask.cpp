/*
 * Turns a message into the text its kind is known by, and that text into a short id. maskMessage()
 * goes over the message once from left to right, trying markup, quotes, paths and words in that
 * order at each position, and copies a byte that no rule takes. kindIdOf() hashes the result;
 * kindIdText() and parseKindId() carry the id to text and back. Ids are to stay the same between
 * runs, so a change to a masking rule or its order also changes the ids of the kinds it touches.
 */
#include "records/MessageMask.h"

#include "ReaderConstants.h"
#include "TerminalText.h"

namespace trelm {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAlnum(char c) { return isDigit(c) || isLetter(c) || c == '_'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Non-ASCII bytes belong to a word, as letters do.
bool isWordByte(char c) { return isAlnum(c) || (static_cast<unsigned char>(c) & 0x80) != 0; }

bool endsWith(const std::string& text, std::string_view end) {
    // The size test comes first, as the subtraction would otherwise wrap and compare() throw.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A run of letters, digits and '_' from `start`: how it is masked.
void maskWord(std::string_view word, std::string& out) {
    bool digits = false, letters = false, allHex = true;
    for (char c : word) {
        digits = digits || isDigit(c);
        letters = letters || isLetter(c);
        allHex = allHex && isHex(c);
    }
    if (!digits) {
        // A word without a digit stays whatever its length, even one made of hex letters alone.
        out.append(word);
        return;
    }
    const bool hexPrefix = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    // "362" and "3e8" start with a digit and go whole; "dead12" goes only if it has
    // kMaskHexIdChars characters. "5d" is all hex digits too, so its "d" goes with the number,
    // unlike the unit of "5ms".
    if (hexPrefix || (allHex && (isDigit(word[0]) || word.size() >= kMaskHexIdChars))) {
        out.append(kMaskNumber);
        return;
    }
    // Tested after the hex rule, so an id of hex digits that is long enough for that rule counts
    // as a number and not as text.
    if (word.size() >= kMaskTokenChars && letters) {
        out.append(kMaskText);
        return;
    }
    if (isDigit(word[0])) {
        // "10ms", "3rd": the number goes, its unit stays.
        std::size_t at = 0;
        while (at < word.size() && isDigit(word[at])) ++at;
        out.append(kMaskNumber).append(word.substr(at));
        return;
    }
    out.append(word);  // a name with a digit in it: "Halvex5", "QXR_2"
}

}  // namespace

void maskMessage(std::string_view message, std::string& out) {
    out.clear();
    std::size_t i = 0;
    const std::size_t n = message.size();
    while (i < n && out.size() <= kMaskedMessageBytes) {
        const char c = message[i];
        const bool wordStart = i == 0 || !isWordByte(message[i - 1]);
        // "a < b" is no markup, as a letter or '/' must follow directly. The search runs to the
        // last '>' of the message, so nested elements and the text between them go as one payload.
        if (c == '<' && i + 1 < n && (isLetter(message[i + 1]) || message[i + 1] == '/')) {
            const std::size_t close = message.rfind('>');
            if (close != std::string_view::npos && close > i) {
                out.append(kMaskPayload);
                i = close + 1;
                continue;
            }
        }
        // A single quote opens a quotation only at the start of a word, which leaves the
        // apostrophe in "can't" alone. A quote that is never closed is copied like any other byte.
        if ((c == '"' || (c == '\'' && wordStart)) && i + 1 < n) {
            const std::size_t close = message.find(c, i + 1);
            if (close != std::string_view::npos) {
                out.push_back(c);
                out.append(kMaskText);
                out.push_back(c);
                i = close + 1;
                continue;
            }
        }
        const bool drive = wordStart && isLetter(c) && i + 2 < n && message[i + 1] == ':' &&
                           (message[i + 2] == '\\' || message[i + 2] == '/');
        const bool unc = wordStart && c == '\\' && i + 1 < n && message[i + 1] == '\\';
        // A second '/' must come before the next space: "/a/b" is a path, "/a" is not, and in
        // "and/or" the slash does not start a word. When find() meets nothing it gives npos, the
        // largest value, so a missing slash fails the test and a missing space does not.
        const bool unixPath = wordStart && c == '/' && i + 1 < n && isWordByte(message[i + 1]) &&
                              message.find('/', i + 1) < message.find(' ', i + 1);
        if (drive || unc || unixPath) {
            std::size_t end = i;
            while (end < n && message[end] != ' ' && message[end] != '"' && message[end] != '\'' &&
                   message[end] != ',' && message[end] != ';' && message[end] != ')') {
                ++end;
            }
            out.append(kMaskPath);
            i = end;
            continue;
        }
        if (isAlnum(c) && wordStart) {
            std::size_t end = i;
            while (end < n && isAlnum(message[end])) ++end;
            // A run that goes straight on into a non-ASCII byte is only part of a word; it is
            // copied byte by byte, digits included.
            if (end == n || !isWordByte(message[end])) {
                const std::string_view word = message.substr(i, end - i);
                // An error code is kept, a minus sign with it.
                if (isDigit(word[0]) && endsWith(out, kKeptCodeBefore)) {
                    out.append(word);
                } else {
                    maskWord(word, out);
                }
                i = end;
                continue;
            }
        }
        // Taken here with its sign: were '-' copied alone, out would no longer end in
        // kKeptCodeBefore and the digits after it would be masked.
        if (c == '-' && i + 1 < n && isDigit(message[i + 1]) && endsWith(out, kKeptCodeBefore)) {
            std::size_t end = i + 1;
            while (end < n && isDigit(message[end])) ++end;
            out.append(message.substr(i, end - i));
            i = end;
            continue;
        }
        out.push_back(c);
        ++i;
        if (out.size() > kMaskedMessageBytes) {
            break;
        }
    }
    // A kind is known by the start of its text: one long message costs no
    // more than a short one, whatever a log holds.
    if (out.size() > kMaskedMessageBytes) {
        // Cut between characters, so no multi-byte one is split. Long messages that agree up to
        // the cut become one kind.
        out.resize(cutAtCharacter(out, kMaskedMessageBytes));
        out.append(kMaskText);
    }
}

std::string maskMessage(std::string_view message) {
    std::string masked;
    maskMessage(message, masked);
    return masked;
}

// Two texts may share an id, which is why MessageKinds groups by the text itself.
std::uint32_t kindIdOf(std::string_view masked) {
    std::uint32_t hash = 2166136261u;
    for (char c : masked) {
        // A negative char would otherwise be widened with its sign and change the upper bits of
        // the hash.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

std::string kindIdText(std::uint32_t id) {
    static const char digits[] = "0123456789abcdef";
    std::string text(8, '0');
    // Filled from the right, leading zeros kept: 0x1f gives "0000001f", with the eight digits
    // parseKindId() asks for.
    for (int i = 7; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[id & 15];
        id >>= 4;
    }
    return text;
}

bool parseKindId(std::string_view text, std::uint32_t& id) {
    if (text.size() != 8) {
        return false;
    }
    std::uint32_t value = 0;
    for (char c : text) {
        if (!isHex(c)) {
            return false;
        }
        // Setting bit 0x20 makes a capital small: 'B' becomes 'b', which is 11, so "1B" reads as 1
        // * 16 + 11 = 27. Eight digits just fill the 32 bits.
        value = value * 16 + static_cast<std::uint32_t>(isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    // Written only on success; after a failure the caller's id is as it was.
    id = value;
    return true;
}

}  // namespace trelm
