#include "output/JsonWriter.h"

#include "TerminalText.h"
#include "text/JsonString.h"

#include <array>
#include <cstring>

namespace trelm {
namespace {

// The members' names: the reader's own from its first release. Users' scripts
// read these keys, so they stay as they are, though the record's fields
// are named context1 to context6 as the writer names them.
constexpr std::string_view kJsonKeys[kFieldCount] = {
    "time", "level", "pid", "tag", "channel", "component", "text5", "text6", "tid", "message",
};

}  // namespace

namespace {

// Whether a text may hold what the JSON escaper lets stand but a terminal
// acts on: DEL, and C1 controls (C2 80 to C2 9F in UTF-8).
bool mayHoldLateControls(std::string_view text) {
    return !text.empty() && (std::memchr(text.data(), 0x7F, text.size()) != nullptr || mayHoldFormatControls(text));
}

void appendEscaped(std::string& out, std::string_view text, bool lateControls) {
    const std::size_t start = out.size();
    text::appendJsonEscaped(out, text, text::IllFormedUtf8::kReplacementCharacter);
    // JSON lets DEL and the C1 controls stand as they are; escaped, they
    // cannot act on a terminal that shows the output either, and every JSON
    // reader takes them back the same.
    if (!lateControls) {
        return;
    }
    // So are the invisible format controls (direction overrides and the
    // like), which would reorder what a terminal or a viewer shows.
    std::string escaped;
    static constexpr char kHex[] = "0123456789abcdef";
    const auto unit = [&](std::uint32_t u) {
        escaped.append("\\u");
        for (int shift = 12; shift >= 0; shift -= 4) {
            escaped.push_back(kHex[(u >> shift) & 0xF]);
        }
    };
    const std::string_view written(out);
    for (std::size_t i = start; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        const unsigned char next = i + 1 < out.size() ? static_cast<unsigned char>(out[i + 1]) : 0;
        std::uint32_t control = 0;
        std::size_t length = 0;
        if (c == 0x7F || (c == 0xC2 && next >= 0x80 && next <= 0x9F)) {
            unit(c == 0x7F ? c : next);
            i += c == 0x7F ? 0 : 1;
        } else if (c >= 0xC2 && (length = formatControlAt(written, i, control)) != 0) {
            if (control > 0xFFFF) {
                unit(0xD800 + ((control - 0x10000) >> 10));
                unit(0xDC00 + ((control - 0x10000) & 0x3FF));
            } else {
                unit(control);
            }
            i += length - 1;
        } else {
            escaped.push_back(out[i]);
        }
    }
    out.replace(start, std::string::npos, escaped);
}

}  // namespace

void appendJsonEscaped(std::string& out, std::string_view text) {
    appendEscaped(out, text, mayHoldLateControls(text));
}

void JsonWriter::fileChanged(std::string_view name) {
    // A merged timeline goes back and forth between files: each one's member is made once.
    auto found = fileMembers_.find(name);
    if (found == fileMembers_.end()) {
        std::string member = ",\"file\":\"";
        appendJsonEscaped(member, name);
        member += "\"}\n";
        found = fileMembers_.emplace(std::string(name), std::move(member)).first;
    }
    fileMember_ = &found->second;
}

void JsonWriter::record(const LogRecord& record, std::string_view line, const RecordOrigin& origin) {
    // What stands before each field's value, the quotes around it included.
    static const auto openings = [] {
        std::array<std::string, kFieldCount> texts;
        for (std::size_t field = 0; field < kFieldCount; ++field) {
            texts[field] = std::string(field == 0 ? "{\"" : "\",\"") + std::string(kJsonKeys[field]) + "\":\"";
        }
        return texts;
    }();
    std::string& out = out_.text();
    const bool lateControls = mayHoldLateControls(line);  // looked for once a line
    for (std::size_t field = 0; field < kFieldCount; ++field) {
        out.append(openings[field]);
        appendEscaped(out, record.fields[field], lateControls);
    }
    out.append("\",\"instance\":");
    if (origin.instance < 10) {
        out.push_back(static_cast<char>('0' + origin.instance));
    } else {
        out.append(std::to_string(origin.instance));
    }
    // A machine's member is made once for its run of records.
    if (origin.machine.data() != machine_.data() || origin.machine.size() != machine_.size()) {
        machine_ = origin.machine;
        machineMember_ = ",\"machine\":\"";
        appendJsonEscaped(machineMember_, origin.machine);
        machineMember_.push_back('"');
    }
    out.append(machineMember_);
    out.append(*fileMember_);
    out_.lineDone();
}

void JsonWriter::otherLine(std::string_view line) {
    std::string& out = out_.text();
    out.append("{\"unparsed\":\"");
    appendJsonEscaped(out, line);
    out.push_back('"');
    out.append(*fileMember_);
    out_.lineDone();
}

}  // namespace trelm
