// The broker's pipe server inside the test process, where its client
// threads can be counted.
#include "MessageSink.h"
#include "PipeServer.h"
#include "RunningBroker.h"
#include "ScopedTempFolder.h"

#include "FileContents.h"
#include "platform/UniqueHandle.h"

#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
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
    // Until the sink has written `count` lines, looking at the file between
    // short pauses; false after a minute without them.
    bool waitForLines(std::size_t count) const {
        constexpr int kLooks = 30000;
        for (int look = 0; look < kLooks && receivedLines() < count; ++look) {
            ::Sleep(2);
        }
        return receivedLines() >= count;
    }

    testing_support::ScopedTempFolder temp;
    platform::UniqueHandle stop{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::unique_ptr<ormik_broker::MessageSink> sink;     // outlives the server
    std::unique_ptr<ormik_broker::PipeServer> server;
    unsigned long error = 0;
};

// The ids of this process's threads at the moment.
std::set<DWORD> threadIds() {
    std::set<DWORD> ids;
    const platform::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot.get(), &entry); more; more = ::Thread32Next(snapshot.get(), &entry)) {
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) {
            ids.insert(entry.th32ThreadID);
        }
    }
    return ids;
}

// Waits until every thread of this process that `before` does not name has
// ended.
::testing::AssertionResult threadsSinceEnded(const std::set<DWORD>& before) {
    constexpr DWORD kEndWaitMs = 60000;
    for (const DWORD id : threadIds()) {
        if (before.count(id) != 0) {
            continue;
        }
        const platform::UniqueHandle thread(::OpenThread(SYNCHRONIZE, FALSE, id));
        if (thread.valid() && ::WaitForSingleObject(thread.get(), kEndWaitMs) != WAIT_OBJECT_0) {
            return ::testing::AssertionFailure() << "thread " << id << " did not end";
        }
    }
    return ::testing::AssertionSuccess();
}

// Every connection used to keep its thread until the broker ended; finished
// ones are now reaped as the next client connects. Each client's thread is
// seen to end before the next client comes, so only the last is left.
TEST_F(PipeServerTest, ThreadsOfClientsThatWentAreReaped) {
    constexpr std::size_t kClients = 10;
    listen(0);
    bool served = false;
    std::thread serving([&] { served = server->serve(INFINITE, error); });
    for (std::size_t i = 0; i < kClients; ++i) {
        const std::set<DWORD> before = threadIds();
        RawPipeClient client;
        ASSERT_TRUE(client.connected());
        ASSERT_TRUE(client.write(brokerFrame("t", std::to_string(i))));
        client.close();
        // Once its message is out, the client's thread has seen it go.
        ASSERT_TRUE(waitForLines(i + 1));
        ASSERT_TRUE(threadsSinceEnded(before));
    }
    ::SetEvent(stop.get());
    serving.join();
    EXPECT_TRUE(served);
    EXPECT_EQ(receivedLines(), kClients);
    EXPECT_EQ(server->clientThreads(), 1u);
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
