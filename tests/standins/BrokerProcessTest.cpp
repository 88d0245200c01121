// The stand-in broker as a process: one broker per pipe, one JSON line per
// message on both of its outputs, and clients that misbehave harm nobody.
#include "ChildProcess.h"
#include "FileContents.h"
#include "RunningBroker.h"
#include "ScopedTempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::brokerFrame;
using testing_support::RawPipeClient;
using testing_support::RunningBroker;
using testing_support::textLines;

const std::wstring kBroker = L"OrmikIPCBroker.exe";

class BrokerProcessTest : public ::testing::Test {
protected:
    // The fixture is built anew for each test, so the output files of one test are not read by
    // another.
    testing_support::ScopedTempFolder temp;
};

TEST_F(BrokerProcessTest, SecondBrokerSaysOneIsRunningAndLeavesItServing) {
    RunningBroker first(kBroker, temp.path(), 1);
    ASSERT_TRUE(first.waitUntilReady());
    RunningBroker second(kBroker, temp.path(), 1);
    // The second broker exits with 1 by itself, so its standard error is complete when it is read.
    EXPECT_EQ(second.wait(), 1);
    EXPECT_NE(second.standardError().find("another broker is already running on \\\\.\\pipe\\OrmikIPCBroker"),
              std::string::npos)
        << second.standardError();

    // Only the first broker can be at the other end now; its exit after this one message and its
    // exact output show that it went on serving.
    RawPipeClient client;
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.write(brokerFrame("t", "to the first")));
    EXPECT_EQ(first.wait(), 0);
    EXPECT_EQ(first.output(), "{\"type\":\"t\",\"payload\":\"to the first\"}\n");
}

TEST_F(BrokerProcessTest, EachMessageIsOneJsonLineWithTheSameBytesOnBothOutputs) {
    RunningBroker broker(kBroker, temp.path(), 2);
    ASSERT_TRUE(broker.waitUntilReady());
    {
        RawPipeClient client;
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.write(brokerFrame("ormik.halvex5.a", "<S>line one\nline two\r\n\"q\" \\ \x01 caf\xC3\xA9</S>")));
        ASSERT_TRUE(client.write(brokerFrame("ormik.halvex5.b", "bad \xFF byte")));
    }
    EXPECT_EQ(broker.wait(), 0);
    const std::string expected =
        "{\"type\":\"ormik.halvex5.a\",\"payload\":\"<S>line one\\nline two\\r\\n\\\"q\\\" \\\\ \\u0001 caf\xC3\xA9</S>\"}\n"
        "{\"type\":\"ormik.halvex5.b\",\"payload\":\"bad \\ufffd byte\"}\n";
    EXPECT_EQ(broker.output(), expected);
    EXPECT_EQ(broker.standardOutput(), expected);
}

// A client that sends a frame larger than the broker takes, one that goes
// in the middle of a frame and one that stops sending halfway: the message
// of a well-behaved client still arrives, and only that.
TEST_F(BrokerProcessTest, ClientsThatSendGarbageOrVanishMidFrameHarmNoOther) {
    // The broker is to end after one message. Were anything from the bad clients taken as a
    // message, it would show in the output or end the broker before the good one arrived.
    RunningBroker broker(kBroker, temp.path(), 1);
    ASSERT_TRUE(broker.waitUntilReady());
    {
        RawPipeClient oversized;
        ASSERT_TRUE(oversized.connected());
        // Four 0xFF bytes make 4294967295 as a 32-bit size in either byte order. The result of
        // this write is not checked, since the broker may drop the client at any moment.
        oversized.write(std::string("\xFF\xFF\xFF\xFF", 4) + "garbage");
    }
    {
        RawPipeClient vanishing;
        ASSERT_TRUE(vanishing.connected());
        // The two texts alone have 4 + 7 = 11 bytes, so 10 bytes cannot be a whole frame.
        ASSERT_TRUE(vanishing.write(brokerFrame("type", "payload").substr(0, 10)));
    }
    // Declared outside a block so that it stays connected to the end: the broker has to serve the
    // others, and exit, while this client still owes it bytes.
    RawPipeClient stalled;
    ASSERT_TRUE(stalled.connected());
    // The length is given because the zero byte would otherwise end the string early.
    ASSERT_TRUE(stalled.write(std::string("\x05\x00", 2)));
    for (int i = 0; i < 20; ++i) {
        RawPipeClient silent;  // connects and goes without a word
        ASSERT_TRUE(silent.connected());
    }
    RawPipeClient good;
    ASSERT_TRUE(good.connected());
    ASSERT_TRUE(good.write(brokerFrame("t", "good")));
    EXPECT_EQ(broker.wait(), 0);
    EXPECT_EQ(broker.output(), "{\"type\":\"t\",\"payload\":\"good\"}\n");
}

TEST_F(BrokerProcessTest, UsageErrorsExitWithTwoAndHelpWithZero) {
    struct Case {
        std::vector<std::wstring> arguments;
        long code;
        const char* firstLine;  // of standard error, or of standard output for help
    };
    const Case cases[] = {
        {{L"--count", L"abc"}, 2, "OrmikIPCBroker: --count: 'abc' is not a whole number from 0 to 4294967295"},
        {{L"--seconds", L"-1"}, 2, "OrmikIPCBroker: --seconds: '-1' is not a whole number from 0 to 4294966"},
        {{L"--help"}, 0, "usage: OrmikIPCBroker [--output FILE] [--count N] [--seconds S] [--ready-file FILE]"},
    };
    for (const auto& c : cases) {
        const std::wstring out = temp.file(L"out.txt");
        const std::wstring err = temp.file(L"err.txt");
        {
            testing_support::ChildProcess broker(kBroker, c.arguments, out, err);
            EXPECT_EQ(broker.wait(), c.code);
        }
        // Help goes to standard output with code 0, usage errors to standard error with code 2, so
        // the code picks the file to read.
        const auto bytes = testing_support::readBytes(c.code == 0 ? out : err);
        const auto lines = textLines(std::string(bytes.begin(), bytes.end()));
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.firstLine);
    }
}

TEST_F(BrokerProcessTest, OutputFileThatCannotBeOpenedIsNamed) {
    const std::wstring out = temp.file(L"out.txt");
    const std::wstring err = temp.file(L"err.txt");
    // The folder in this path is never created, so the file cannot be created either.
    const std::wstring missing = temp.file(L"no-such-folder\\received.txt");
    {
        testing_support::ChildProcess broker(kBroker, {L"--output", missing, L"--seconds", L"1"}, out, err);
        EXPECT_EQ(broker.wait(), 1);
    }
    const auto bytes = testing_support::readBytes(err);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("cannot open the output file " + testing_support::toUtf8(missing) + ": "), std::string::npos)
        << text;
}

}  // namespace
