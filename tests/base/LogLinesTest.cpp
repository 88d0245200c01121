// The log's bytes as lines: behind the mark or without it, from a point
// reached before, and with a last line a writer has not ended yet.
#include "logformat/LogLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Lines = std::vector<std::wstring>;

// Writes each unit low byte first, so L"a" becomes 61 00, after the mark FF FE if one is wanted. A
// character beyond the BMP is already two units in a Windows wchar_t string and needs no special
// care.
Bytes utf16le(const std::wstring& text, bool marked) {
    Bytes bytes;
    if (marked) {
        bytes = {0xFF, 0xFE};
    }
    for (const wchar_t c : text) {
        bytes.push_back(static_cast<unsigned char>(c & 0xFF));
        bytes.push_back(static_cast<unsigned char>(c >> 8));
    }
    return bytes;
}

TEST(LogLines, SplitAtEachLineEndAndKeepAnUnendedLastLine) {
    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t from;
        Lines lines;
    };
    // The start is an offset in bytes, not characters: 2 for the mark and 2 * 3 for "a", CR and LF
    // give 8, where "b" begins.
    const Case cases[] = {
        {"marked", utf16le(L"a\r\nb\r\n", true), 0, {L"a", L"b"}},
        {"no mark", utf16le(L"a\r\nb\r\n", false), 0, {L"a", L"b"}},
        {"only the mark", utf16le(L"", true), 0, {}},
        {"nothing", Bytes(), 0, {}},
        {"last line not ended", utf16le(L"a\r\nhalf", true), 0, {L"a", L"half"}},
        {"a lone CR or LF is text", utf16le(L"a\rb\nc\r\n", true), 0, {L"a\rb\nc"}},
        {"an empty line", utf16le(L"\r\nx\r\n", true), 0, {L"", L"x"}},
        {"from a line's start", utf16le(L"a\r\nb\r\n", true), 2 + 2 * 3, {L"b"}},
        {"beyond the BMP", utf16le(L"\U0001F600\r\n", true), 0, {L"\U0001F600"}},
    };
    for (const Case& c : cases) {
        // The case's name tells which row failed.
        EXPECT_EQ(trelm::wideLogLines(c.bytes, c.from), c.lines) << c.name;
    }
}

}  // namespace
