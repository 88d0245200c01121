// The broker's pipe server inside the test process, where its client
// threads can be counted.
#include "MessageSink.h"
#include "PipeServer.h"
#include "RunningBroker.h"
#include "ScopedTempFolder.h"

#include "FileContents.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace {

using testing_support::brokerFrame;
using testing_support::RawPipeClient;

class PipeServerTest : public ::testing::Test {
protected:
    // Listens with a sink that stops after `limit` messages (0: never).
    void listen(unsigned long limit) {
        sink = std::make_unique<ormik_broker::MessageSink>(stop.get(), limit);
        ASSERT_TRUE(sink->openFile(temp.file(L"received.txt")));
        server = std::make_unique<ormik_broker::PipeServer>(*sink, stop.get());
        ASSERT_EQ(server->listen(error), ormik_broker::PipeServer::Start::kListening);
    }
    std::string received() const { return testing_support::readText(temp.file(L"received.txt")); }
    std::size_t receivedLines() const { return testing_support::textLines(received()).size(); }

    testing_support::ScopedTempFolder temp;
    platform::UniqueHandle stop{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::unique_ptr<ormik_broker::MessageSink> sink;     // outlives the server
    std::unique_ptr<ormik_broker::PipeServer> server;
    unsigned long error = 0;
};

// Every connection used to keep its thread until the broker ended; finished
// ones are now reaped as the next client connects.
TEST_F(PipeServerTest, ThreadsOfClientsThatWentAreReaped) {
    constexpr std::size_t kClients = 10;
    listen(0);
    bool served = false;
    std::thread serving([&] { served = server->serve(INFINITE, error); });
    for (std::size_t i = 0; i < kClients; ++i) {
        RawPipeClient client;
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.write(brokerFrame("t", std::to_string(i))));
        client.close();
        // Until the message is out, the client's thread has work to do.
        for (int wait = 0; wait < 500 && receivedLines() <= i; ++wait) {
            ::Sleep(2);
        }
        ::Sleep(20);
    }
    ::SetEvent(stop.get());
    serving.join();
    EXPECT_TRUE(served);
    EXPECT_EQ(receivedLines(), kClients);
    EXPECT_LT(server->clientThreads(), kClients);
}

// A client that connects, writes and goes before the broker waits for a
// connection still has its message read.
TEST_F(PipeServerTest, MessageOfAClientThatWentBeforeItWasAwaitedArrives) {
    listen(1);
    {
        RawPipeClient early;
        ASSERT_TRUE(early.connected());
        ASSERT_TRUE(early.write(brokerFrame("t", "early")));
    }
    EXPECT_TRUE(server->serve(60000, error));  // stops after the one message
    EXPECT_EQ(received(), "{\"type\":\"t\",\"payload\":\"early\"}\n");
}

}  // namespace
