// The broker's command line: values are taken strictly, and every error
// names what was wrong.
#include "BrokerOptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ormik_broker::BrokerOptions;
using ormik_broker::parseBrokerOptions;

// Arguments that must parse, with the values expected afterwards; an option that is not given is
// expected as 0 or an empty file name.
struct GoodCase {
    std::vector<std::wstring> arguments;
    unsigned long count;
    unsigned long seconds;
    const wchar_t* output;
};

TEST(BrokerOptions, AcceptsWholeNumbersAndFiles) {
    // Both ends of each range are here: 0 and 4294967295 for the count, 0 and 4294966 for the
    // seconds. Leading zeros are allowed, so 007 gives 7. The --ready-file value only has to be
    // accepted; it is not compared below.
    const GoodCase cases[] = {
        {{}, 0, 0, L""},
        {{L"--count", L"3", L"--seconds", L"60"}, 3, 60, L""},
        {{L"--count", L"0", L"--seconds", L"0"}, 0, 0, L""},
        {{L"--count", L"4294967295"}, 4294967295ul, 0, L""},
        {{L"--seconds", L"4294966"}, 0, 4294966, L""},
        {{L"--count", L"007"}, 7, 0, L""},
        {{L"--output", L"C:\\out.txt", L"--ready-file", L"r"}, 0, 0, L"C:\\out.txt"},
    };
    for (const auto& c : cases) {
        // Fresh options for each case, so a value left by one cannot satisfy the next.
        BrokerOptions options;
        std::wstring error;
        ASSERT_TRUE(parseBrokerOptions(c.arguments, options, error)) << testing::PrintToString(c.arguments);
        EXPECT_EQ(options.count, c.count);
        EXPECT_EQ(options.seconds, c.seconds);
        EXPECT_EQ(options.outputFile, c.output);
        EXPECT_TRUE(error.empty());
    }
}

struct BadCase {
    std::vector<std::wstring> arguments;
    const wchar_t* error;
};

TEST(BrokerOptions, RejectsWhatIsNotAWholeNumberInRangeAndNamesTheOption) {
    // 4294967296 is one past the largest 32-bit value and would wrap to 0 if cut to 32 bits; the
    // twenty-digit number does not fit in 64 bits either. A word such as --count is not taken as
    // the value of --output, while -1 is taken as the value of --seconds and then refused as a
    // number.
    const BadCase cases[] = {
        {{L"--count", L"abc"}, L"--count: 'abc' is not a whole number from 0 to 4294967295"},
        {{L"--seconds", L"1x"}, L"--seconds: '1x' is not a whole number from 0 to 4294966"},
        {{L"--seconds", L"-1"}, L"--seconds: '-1' is not a whole number from 0 to 4294966"},
        {{L"--seconds", L"+1"}, L"--seconds: '+1' is not a whole number from 0 to 4294966"},
        {{L"--seconds", L" 1"}, L"--seconds: ' 1' is not a whole number from 0 to 4294966"},
        {{L"--seconds", L""}, L"--seconds: '' is not a whole number from 0 to 4294966"},
        {{L"--seconds", L"4294967"}, L"--seconds: '4294967' is not a whole number from 0 to 4294966"},
        {{L"--count", L"4294967296"}, L"--count: '4294967296' is not a whole number from 0 to 4294967295"},
        {{L"--count", L"99999999999999999999"},
         L"--count: '99999999999999999999' is not a whole number from 0 to 4294967295"},
        {{L"--count"}, L"--count needs a value"},
        {{L"--output", L"--count", L"1"}, L"--output needs a value"},
        {{L"--verbose"}, L"unknown option '--verbose'"},
        {{L"3"}, L"unknown option '3'"},
    };
    for (const auto& c : cases) {
        BrokerOptions options;
        std::wstring error;
        EXPECT_FALSE(parseBrokerOptions(c.arguments, options, error)) << testing::PrintToString(c.arguments);
        EXPECT_EQ(error, c.error);
    }
}

// Help parses successfully and is reported through the flag, so a caller has to look at
// options.help before it starts work.
TEST(BrokerOptions, HelpIsNoError) {
    for (const wchar_t* help : {L"--help", L"-h"}) {
        BrokerOptions options;
        std::wstring error;
        EXPECT_TRUE(parseBrokerOptions({help}, options, error));
        EXPECT_TRUE(options.help);
    }
}

}  // namespace
