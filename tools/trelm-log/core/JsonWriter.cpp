#include "JsonWriter.h"

#include <array>

namespace trelm {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr char kReplacementUtf8[] = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t sequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    const auto continuation = [&](std::size_t k) { return k < text.size() && (byte(k) & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(i + 1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(i + 1) || !continuation(i + 2)) return 0;
        const unsigned char second = byte(i + 1);
        if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F)) return 0;
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return 0;
        const unsigned char second = byte(i + 1);
        if ((lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F)) return 0;
        return 4;
    }
    return 0;
}

}  // namespace

void appendJsonEscaped(std::string& out, std::string_view text) {
    // Bytes that are not copied as they stand: controls, quote, backslash, and
    // the lead bytes of multi-byte sequences, which are checked.
    static const auto special = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 0x20; ++c) table[c] = true;
        for (int c = 0x80; c < 0x100; ++c) table[c] = true;
        table['"'] = table['\\'] = true;
        return table;
    }();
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
            const std::size_t length = sequenceLength(text, i);
            if (length != 0) {
                i += length;
                continue;
            }
            flushPlain(i);
            out.append(kReplacementUtf8);
            plainStart = ++i;
            continue;
        }
        flushPlain(i);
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
        plainStart = ++i;
    }
    flushPlain(size);
}

void JsonWriter::fileChanged(std::string_view name) {
    fileMember_ = ",\"file\":\"";
    appendJsonEscaped(fileMember_, name);
    fileMember_ += "\"}\n";
}

void JsonWriter::record(const LogRecord& record, std::string_view) {
    // What stands before each field's value, the quotes around it included.
    static const auto openings = [] {
        std::array<std::string, kFieldCount> texts;
        for (std::size_t field = 0; field < kFieldCount; ++field) {
            texts[field] = std::string(field == 0 ? "{\"" : "\",\"") + std::string(kFieldNames[field]) + "\":\"";
        }
        return texts;
    }();
    std::string& out = out_.text();
    for (std::size_t field = 0; field < kFieldCount; ++field) {
        out.append(openings[field]);
        appendJsonEscaped(out, record.fields[field]);
    }
    out.push_back('"');
    out.append(fileMember_);
    out_.lineDone();
}

void JsonWriter::otherLine(std::string_view line) {
    std::string& out = out_.text();
    out.append("{\"unparsed\":\"");
    appendJsonEscaped(out, line);
    out.push_back('"');
    out.append(fileMember_);
    out_.lineDone();
}

}  // namespace trelm
