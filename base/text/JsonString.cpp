/*
 * Escapes text for JSON in one pass that copies unchanged bytes in runs. A table picks out the
 * bytes that need a closer look; well-formed multi-byte sequences then stay in the pending run,
 * while escapes and replacements first flush it and start a new one behind themselves. Quoting a
 * whole string wraps the same pass in quotes.
 */
#include "text/JsonString.h"

#include "platform/Utf8Sequence.h"

#include <array>

namespace text {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kEscapedReplacement[] = "\\ufffd";

// Bytes that are not copied as they stand: controls, quote, backslash, and the
// lead bytes of multi-byte sequences, which are checked. Most text is none of
// these, and is copied a run at a time.
const std::array<bool, 256>& specialBytes() {
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> special{};
        for (int c = 0; c < 0x20; ++c) special[c] = true;
        for (int c = 0x80; c < 0x100; ++c) special[c] = true;
        special['"'] = special['\\'] = true;
        return special;
    }();
    return table;
}

void appendEscapedAscii(std::string& out, unsigned char c) {
    switch (c) {
    case '"': out.append("\\\""); break;
    case '\\': out.append("\\\\"); break;
    case '\b': out.append("\\b"); break;
    case '\f': out.append("\\f"); break;
    case '\n': out.append("\\n"); break;
    case '\r': out.append("\\r"); break;
    case '\t': out.append("\\t"); break;
    default:
        out.append("\\u00");
        out.push_back(kHexDigits[c >> 4]);
        out.push_back(kHexDigits[c & 0xF]);
    }
}

}  // namespace

void appendJsonEscaped(std::string& out, std::string_view text, IllFormedUtf8 illFormed) {
    const std::array<bool, 256>& special = specialBytes();
    // Start of the bytes passed over but not yet appended. Whatever writes something else must
    // flush up to its own position first and then move this past the input it replaced, or bytes
    // would be lost or doubled.
    std::size_t plainStart = 0;
    const auto flushPlain = [&](std::size_t upTo) { out.append(text.data() + plainStart, upTo - plainStart); };
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        while (i < size && !special[static_cast<unsigned char>(text[i])]) {
            ++i;
        }
        if (i == size) {
            break;
        }
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const platform::Utf8Sequence sequence = platform::nextUtf8Sequence(text, i);
            if (!sequence.wellFormed) {
                flushPlain(i);
                out.append(illFormed == IllFormedUtf8::kEscaped ? kEscapedReplacement
                                                                : platform::kUtf8ReplacementCharacter);
                plainStart = i + sequence.length;
            }
            // The length is at least 1 even for an ill-formed sequence, so the loop moves on.
            i += sequence.length;
            continue;
        }
        flushPlain(i);
        appendEscapedAscii(out, c);
        plainStart = ++i;
    }
    // Writes the run still pending at the end; for text without special bytes this is the only
    // append.
    flushPlain(size);
}

std::string jsonQuoted(std::string_view text, IllFormedUtf8 illFormed) {
    std::string quoted;
    // Room for the text and its two quotes; escapes can make the string grow beyond it.
    quoted.reserve(text.size() + 2);
    quoted.push_back('"');
    appendJsonEscaped(quoted, text, illFormed);
    quoted.push_back('"');
    return quoted;
}

}  // namespace text
