// The one conversion between UTF-8 and UTF-16: every text survives the round
// trip, and what cannot be converted becomes U+FFFD rather than vanishing.
#include "platform/TextConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TextConversion, TextsSurviveTheRoundTrip) {
    // The last text needs its length spelled out, because a plain literal would end at the
    // embedded NUL.
    const std::vector<std::wstring> texts = {
        L"", L"plain ASCII", L"caf\u00E9 \u20AC", L"\U0001F600 beyond the BMP", std::wstring(L"a\0b", 3),
    };
    for (const std::wstring& text : texts) {
        EXPECT_EQ(platform::utf8ToWide(platform::wideToUtf8(text)), text);
    }
    // Fixed bytes for each direction, since two conversions with matching mistakes would still
    // survive a round trip.
    EXPECT_EQ(platform::wideToUtf8(L"\u20AC"), "\xE2\x82\xAC");
    EXPECT_EQ(platform::utf8ToWide("\xF0\x9F\x98\x80"), L"\U0001F600");
}

TEST(TextConversion, WhatCannotBeConvertedBecomesTheReplacementCharacter) {
    // A high surrogate without its partner becomes EF BF BD, and the text after it is kept.
    EXPECT_EQ(platform::wideToUtf8(std::wstring(1, wchar_t(0xD800)) + L"x"), "\xEF\xBF\xBDx");
    // The literal is split because \xFFb would be read as one escape.
    EXPECT_EQ(platform::utf8ToWide("a\xFF" "b"), L"a\uFFFDb");
    // A cut-off three-byte sequence gives one replacement, not two.
    EXPECT_EQ(platform::utf8ToWide("\xE2\x82"), L"\uFFFD");
}

TEST(TextConversion, NulTerminatedFormFailsOnlyOnNull) {
    std::wstring result = L"kept";
    EXPECT_FALSE(platform::utf8ToWide(nullptr, result));
    EXPECT_EQ(result, L"kept");
    EXPECT_TRUE(platform::utf8ToWide("caf\xC3\xA9", result));
    EXPECT_EQ(result, L"caf\u00E9");
    EXPECT_TRUE(platform::utf8ToWide("", result));
    EXPECT_EQ(result, L"");
}

}  // namespace
