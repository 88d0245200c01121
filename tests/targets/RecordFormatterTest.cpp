// The record line, as the formatter makes it: no file, no mutex.
#include "UtcTimeZone.h"
#include "logging/targets/RecordFormatter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

namespace {

using yarv::targets::RecordFields;
using yarv::targets::RecordFormatter;

// 2021-01-21 13:45:07.123 UTC.
constexpr std::uint64_t kStampMs = 1611236707123ULL;
// Shows up as the last number before the message in each expected line. In the 2^62 case the
// milliseconds happen to be 904 too, so that line holds the number twice for different reasons.
constexpr std::uint32_t kThread = 904;

// One record and the line it must give. A case that leaves expected null is compared with kUsual
// plus its own message, so it has to use level 30, kStampMs and the contexts 812, QEL and chan, or
// the prefix will not match.
struct LineCase {
    const char* label;
    std::int32_t level;
    // Entries left out of the initializer are null. A null context and an empty one must give the
    // same output: nothing between two separators.
    const wchar_t* contexts[6];
    const wchar_t* wideMessage;  // null: the narrow message is used
    const char* narrowMessage;
    std::uint64_t timeMs;
    const wchar_t* expected;  // without the line end
};

// What precedes the message for level 30 at kStampMs. The three unused contexts leave only their
// separators, hence the double spaces.
const wchar_t kUsual[] = L"01/21/21 13:45:07:123 | [INFO] | 812 | QEL | chan |  |  |  | 904 | ";
// The whole line that replaces a record whose message holds a token. The level reads WARN whether
// the case asked for 30 or 10, while time, contexts and thread are kept.
const wchar_t kToken[] = L"01/21/21 13:45:07:123 | [WARN] | 812 | QEL | chan |  |  |  | 904 | "
                         L"Found access/device token. Log skipped.";

// A message counts as a token when "eyJ" is followed anywhere later by ".eyJ", in exactly that
// case: "eyJ then later .eyJ" is caught, while "x.eyJabc" is not, since nothing precedes its only
// part. Contexts are not searched. Level names need an exact step, so 35 and -10 both read ALL. A
// line break turns into a backslash and a letter, which keeps a forged second record on the same
// line, and each ill-formed UTF-8 byte in the example becomes one U+FFFD.
const LineCase kCases[] = {
    {"layout", 30, {L"812", L"QEL", L"chan", L"", L"", L""}, L"hello", nullptr, kStampMs,
     L"01/21/21 13:45:07:123 | [INFO] | 812 | QEL | chan |  |  |  | 904 | hello"},
    {"null_contexts_keep_their_separators", 30, {}, L"", nullptr, kStampMs,
     L"01/21/21 13:45:07:123 | [INFO] |  |  |  |  |  |  | 904 | "},
    {"milliseconds_5", 30, {}, L"a", nullptr, 1611236707005ULL,
     L"01/21/21 13:45:07:005 | [INFO] |  |  |  |  |  |  | 904 | a"},
    {"milliseconds_0", 30, {}, L"a", nullptr, 1611236708000ULL,
     L"01/21/21 13:45:08:000 | [INFO] |  |  |  |  |  |  | 904 | a"},
    // 2^62 ms lies beyond any local time the runtime converts; its milliseconds are 904.
    {"no_local_form_shows_zeros", 30, {}, L"far", nullptr, 1ULL << 62,
     L"00/00/00 00:00:00:904 | [INFO] |  |  |  |  |  |  | 904 | far"},
    {"level_between_steps", 35, {}, L"x", nullptr, kStampMs, L"01/21/21 13:45:07:123 | [ALL] |  |  |  |  |  |  | 904 | x"},
    {"level_none", 70, {}, L"x", nullptr, kStampMs, L"01/21/21 13:45:07:123 | [NONE] |  |  |  |  |  |  | 904 | x"},
    {"level_trace", 10, {}, L"x", nullptr, kStampMs, L"01/21/21 13:45:07:123 | [TRACE] |  |  |  |  |  |  | 904 | x"},
    {"level_debug", 20, {}, L"x", nullptr, kStampMs, L"01/21/21 13:45:07:123 | [DEBUG] |  |  |  |  |  |  | 904 | x"},
    {"level_warn", 40, {}, L"x", nullptr, kStampMs, L"01/21/21 13:45:07:123 | [WARN] |  |  |  |  |  |  | 904 | x"},
    {"level_error", 50, {}, L"x", nullptr, kStampMs, L"01/21/21 13:45:07:123 | [ERROR] |  |  |  |  |  |  | 904 | x"},
    {"level_fatal", 60, {}, L"x", nullptr, kStampMs, L"01/21/21 13:45:07:123 | [FATAL] |  |  |  |  |  |  | 904 | x"},
    {"level_below_all", -10, {}, L"x", nullptr, kStampMs, L"01/21/21 13:45:07:123 | [ALL] |  |  |  |  |  |  | 904 | x"},
    {"token_wide", 30, {L"812", L"QEL", L"chan"}, L"Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig", nullptr,
     kStampMs, kToken},
    {"token_narrow", 30, {L"812", L"QEL", L"chan"}, nullptr, "Bearer eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig",
     kStampMs, kToken},
    {"token_parts_apart", 30, {L"812", L"QEL", L"chan"}, nullptr, "eyJ then later .eyJ", kStampMs, kToken},
    {"token_at_trace_shows_warn", 10, {L"812", L"QEL", L"chan"}, L"eyJa.eyJb", nullptr, kStampMs, kToken},
    {"dot_only_before_the_first_part", 30, {L"812", L"QEL", L"chan"}, nullptr, "x.eyJabc", kStampMs, nullptr},
    {"capitals_are_no_token", 30, {L"812", L"QEL", L"chan"}, L"EYJabc.EYJdef", nullptr, kStampMs, nullptr},
    {"one_part_is_no_token", 30, {L"812", L"QEL", L"chan"}, nullptr, "eyJhbGciOiJIUzI1NiJ9", kStampMs, nullptr},
    {"token_in_a_context_stays", 30, {L"eyJa.eyJb", L"QEL", L"chan"}, L"plain", nullptr, kStampMs,
     L"01/21/21 13:45:07:123 | [INFO] | eyJa.eyJb | QEL | chan |  |  |  | 904 | plain"},
    {"percent_is_literal", 30, {L"812", L"QEL", L"chan"}, nullptr, "100% %s %d %n", kStampMs, nullptr},
    {"line_breaks_escaped", 30, {L"812", L"QEL", L"ch\nan"}, L"first\r\n01/01/21 | [ERROR] | forged\rend\n", nullptr,
     kStampMs,
     L"01/21/21 13:45:07:123 | [INFO] | 812 | QEL | ch\\nan |  |  |  | 904 | first\\r\\n01/01/21 | [ERROR] | "
     L"forged\\rend\\n"},
    {"narrow_line_breaks", 30, {L"812", L"QEL", L"chan"}, nullptr, "a\r\nb\rc\n", kStampMs,
     L"01/21/21 13:45:07:123 | [INFO] | 812 | QEL | chan |  |  |  | 904 | a\\r\\nb\\rc\\n"},
    {"utf8_after_a_break", 30, {L"812", L"QEL", L"chan"}, nullptr, "x\ny \xE2\x82\xAC\r", kStampMs,
     L"01/21/21 13:45:07:123 | [INFO] | 812 | QEL | chan |  |  |  | 904 | x\\ny \u20AC\\r"},
    {"utf8_first", 30, {L"812", L"QEL", L"chan"}, nullptr, "\xC3\xA4", kStampMs,
     L"01/21/21 13:45:07:123 | [INFO] | 812 | QEL | chan |  |  |  | 904 | \u00E4"},
    {"ill_formed_utf8", 30, {L"812", L"QEL", L"chan"}, nullptr, "bad \xC3 byte \xFF end", kStampMs,
     L"01/21/21 13:45:07:123 | [INFO] | 812 | QEL | chan |  |  |  | 904 | bad \uFFFD byte \uFFFD end"},
    {"narrow_empty", 30, {L"812", L"QEL", L"chan"}, nullptr, "", kStampMs, kUsual},
};

class RecordLineTest : public ::testing::TestWithParam<LineCase> {};

// Runs one case through the formatter and returns the whole buffer, including the text put there
// beforehand and the line end, so callers must cut both off.
std::wstring lineOf(RecordFormatter& formatter, const LineCase& c) {
    RecordFields fields;
    fields.timeMs = c.timeMs;
    fields.level = c.level;
    fields.context1 = c.contexts[0], fields.context2 = c.contexts[1], fields.context3 = c.contexts[2];
    fields.context4 = c.contexts[3], fields.context5 = c.contexts[4], fields.context6 = c.contexts[5];
    fields.threadId = kThread;
    std::wstring line = L"kept|";  // appended to, never replaced
    // The choice rests on null, not on length: an empty wide message still takes the wide
    // overload, and an empty narrow one the narrow overload.
    if (c.wideMessage != nullptr) {
        formatter.appendLine(fields, c.wideMessage, line);
    } else {
        formatter.appendLine(fields, c.narrowMessage, line);
    }
    return line;
}

TEST_P(RecordLineTest, IsExact) {
    const LineCase& c = GetParam();
    RecordFormatter formatter(L" | ");
    const std::wstring line = lineOf(formatter, c);
    // Five characters of "kept|" and two of line end are the least a line can have. With fewer,
    // the unsigned subtractions below would wrap round, so the test stops here.
    ASSERT_GE(line.size(), 7u);
    EXPECT_EQ(line.substr(0, 5), L"kept|");
    EXPECT_EQ(line.substr(line.size() - 2), L"\r\n");
    const std::wstring record = line.substr(5, line.size() - 7);
    if (c.expected == nullptr) {
        // Written unchanged.
        const std::wstring message = c.wideMessage != nullptr
                                         ? std::wstring(c.wideMessage)
                                         : std::wstring(c.narrowMessage, c.narrowMessage + std::strlen(c.narrowMessage));
        // The narrow message was widened byte by byte, which matches the formatter's UTF-8
        // decoding only for ASCII. Cases with other characters need an explicit expected line.
        EXPECT_EQ(record, kUsual + message);
    } else {
        EXPECT_EQ(record, c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordLineTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.label); });

TEST(RecordFormatter, TimestampIsTheSameWhateverLocaleTheHostSets) {
    // Copied into a string because a later setlocale call may overwrite the buffer that the
    // returned pointer refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // A failed call returns null and leaves the locale as it was, so the skip has nothing to
    // restore.
    if (std::setlocale(LC_ALL, "German") == nullptr) {
        GTEST_SKIP() << "no German locale here";
    }
    RecordFormatter formatter(L" | ");
    const std::wstring line = lineOf(formatter, kCases[0]);
    // The locale belongs to the whole process, so it is put back before the check and later tests
    // run under the earlier one.
    std::setlocale(LC_ALL, previous.c_str());
    // The timestamp starts after the five characters of "kept|" and is 21 long: 8 for the date, a
    // space and 12 for the time.
    EXPECT_EQ(line.substr(5, 21), L"01/21/21 13:45:07:123");
}

}  // namespace
