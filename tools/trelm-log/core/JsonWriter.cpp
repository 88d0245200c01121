#include "JsonWriter.h"

#include "text/JsonString.h"

#include <array>

namespace trelm {
namespace {

// The members' names: the reader's own from its first release. Users' scripts
// read these keys, so they stay as they are, though the record's fields
// are named context1 to context6 as the writer names them.
constexpr std::string_view kJsonKeys[kFieldCount] = {
    "time", "level", "pid", "tag", "channel", "component", "text5", "text6", "tid", "message",
};

}  // namespace

void appendJsonEscaped(std::string& out, std::string_view text) {
    text::appendJsonEscaped(out, text, text::IllFormedUtf8::kReplacementCharacter);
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
            texts[field] = std::string(field == 0 ? "{\"" : "\",\"") + std::string(kJsonKeys[field]) + "\":\"";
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
