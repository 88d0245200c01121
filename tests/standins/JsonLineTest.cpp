// The broker's output lines: one JSON object per message, one line each,
// valid UTF-8 whatever a client sent.
#include "JsonLine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct EscapeCase {
    const char* name;
    // A std::string rather than a pointer, because one case holds a zero byte and needs its length
    // kept.
    std::string text;
    std::string content;
};

TEST(JsonLine, EscapesWhatJsonCannotCarryAndKeepsTheRest) {
    // One replacement stands for each longest start of a valid sequence: \xE2\x82 could begin a
    // three-byte character, so the pair gives one, while \xED cannot be followed by \xA0, so
    // \xED\xA0\x80 gives three. \xC0 never begins a character, so \xC0\xAF gives two.
    const EscapeCase cases[] = {
        {"plain", "<Status>abc</Status>", "<Status>abc</Status>"},
        {"empty", "", ""},
        {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c"},
        {"line breaks and tab", "a\r\nb\tc", "a\\r\\nb\\tc"},
        {"short escapes", "\b\f", "\\b\\f"},
        {"other controls", std::string("\x00\x01\x1f", 3), "\\u0000\\u0001\\u001f"},
        {"delete is kept", "\x7f", "\x7f"},
        {"slash is kept", "</a>", "</a>"},
        {"two-byte character", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"non-BMP character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"stray byte", "a\xFF" "b", "a\\ufffdb"},
        {"cut sequence at the end", "a\xE2\x82", "a\\ufffd"},
        {"surrogate in UTF-8", "\xED\xA0\x80", "\\ufffd\\ufffd\\ufffd"},
        {"overlong slash", "\xC0\xAF", "\\ufffd\\ufffd"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ormik_broker::jsonStringContent(c.text), c.content) << c.name;
    }
}

TEST(JsonLine, OneObjectWithTypeAndPayloadOnOneLine) {
    EXPECT_EQ(ormik_broker::messageJsonLine("ormik.halvex5.t", "<S>a\nb</S>"),
              "{\"type\":\"ormik.halvex5.t\",\"payload\":\"<S>a\\nb</S>\"}\n");
    const std::string line = ormik_broker::messageJsonLine("t\n", std::string("\r\n\x00\x85", 4));
    // The first raw line feed must be the last byte; those in the type and payload must have
    // become escapes, or a reader would split the message.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(line.find('\r'), std::string::npos);
}

}  // namespace
