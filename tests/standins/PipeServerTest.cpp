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

#include <thread>

namespace {

// Every connection used to keep its thread until the broker ended; finished
// ones are now reaped as the next client connects.
TEST(PipeServer, ThreadsOfClientsThatWentAreReaped) {
    constexpr int kClients = 10;
    testing_support::ScopedTempFolder temp;
    platform::UniqueHandle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ormik_broker::MessageSink sink(stop.get(), 0);
    ASSERT_TRUE(sink.openFile(temp.file(L"received.txt")));
    ormik_broker::PipeServer server(sink, stop.get());
    unsigned long error = 0;
    ASSERT_EQ(server.listen(error), ormik_broker::PipeServer::Start::kListening);
    bool served = false;
    std::thread serving([&] { served = server.serve(INFINITE, error); });

    for (int i = 0; i < kClients; ++i) {
        testing_support::RawPipeClient client;
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.write(testing_support::brokerFrame("t", std::to_string(i))));
        client.close();
        // Until the message is out, the client's thread has work to do.
        for (int wait = 0; wait < 500 && testing_support::textLines(testing_support::readText(temp.file(L"received.txt")))
                                                 .size() <= static_cast<std::size_t>(i);
             ++wait) {
            ::Sleep(2);
        }
        ::Sleep(20);
    }
    ::SetEvent(stop.get());
    serving.join();
    EXPECT_TRUE(served);
    EXPECT_EQ(testing_support::textLines(testing_support::readText(temp.file(L"received.txt"))).size(),
              static_cast<std::size_t>(kClients));
    EXPECT_LT(server.clientThreads(), static_cast<std::size_t>(kClients));
}

// A client that connects, writes and goes before the broker waits for a
// connection still has its message read.
TEST(PipeServer, MessageOfAClientThatWentBeforeItWasAwaitedArrives) {
    testing_support::ScopedTempFolder temp;
    platform::UniqueHandle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ormik_broker::MessageSink sink(stop.get(), 1);
    ASSERT_TRUE(sink.openFile(temp.file(L"received.txt")));
    ormik_broker::PipeServer server(sink, stop.get());
    unsigned long error = 0;
    ASSERT_EQ(server.listen(error), ormik_broker::PipeServer::Start::kListening);
    {
        testing_support::RawPipeClient early;
        ASSERT_TRUE(early.connected());
        ASSERT_TRUE(early.write(testing_support::brokerFrame("t", "early")));
    }
    EXPECT_TRUE(server.serve(60000, error));  // stops after the one message
    EXPECT_EQ(testing_support::readText(temp.file(L"received.txt")), "{\"type\":\"t\",\"payload\":\"early\"}\n");
}

}  // namespace
