// The stand-in messaging library against brokers that misbehave: a send
// never blocks for long, never holds up other threads, and never sends what
// the broker would refuse.
#include "HalvexBrokerProtocol.h"
#include "HalvexMessage5.h"
#include "RunningBroker.h"
#include "ScopedTempFolder.h"

#include "platform/UniqueHandle.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

using ormik::halvex::api5::IHalvexMessageDispatcher;
using ormik::halvex::api5::SuiteMessage;

// A broker that accepts one connection and then never reads from it.
class StalledBroker {
public:
    StalledBroker()
        : pipe_(::CreateNamedPipeW(halvex_broker::kPipeName, PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0, kBufferBytes, 0, nullptr)),
          connected_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        overlapped_.hEvent = connected_.get();
        ::ConnectNamedPipe(pipe_.get(), &overlapped_);
    }
    ~StalledBroker() {
        ::CancelIo(pipe_.get());
        DWORD ignored = 0;
        ::GetOverlappedResult(pipe_.get(), &overlapped_, &ignored, TRUE);
    }
    bool serving() const { return pipe_.valid(); }

    // Bytes that a client has written and nobody has read.
    DWORD pendingBytes() const {
        DWORD available = 0;
        ::PeekNamedPipe(pipe_.get(), nullptr, 0, nullptr, &available, nullptr);
        return available;
    }

private:
    static constexpr DWORD kBufferBytes = 4096;
    platform::UniqueHandle pipe_;
    platform::UniqueHandle connected_;
    OVERLAPPED overlapped_ = {};
};

// GetInstance in the constructor, ReleaseInstance in the destructor.
class DispatcherUse {
public:
    DispatcherUse() { result = IHalvexMessageDispatcher::GetInstance(&dispatcher); }
    ~DispatcherUse() {
        if (result == HALVEX_MESSAGE_SUCCESS) {
            IHalvexMessageDispatcher::ReleaseInstance();
        }
    }
    HalvexMessageErrorCode result;
    IHalvexMessageDispatcher* dispatcher = nullptr;
};

// The broker's line for a message sent by sendText, whose payload needs no JSON escapes.
std::string brokerLine(const std::string& payload) {
    return "{\"type\":\"" + std::string(SuiteMessage::TYPE_PREFIX) + "test\",\"payload\":\"" + payload + "\"}\n";
}

HalvexMessageErrorCode sendText(IHalvexMessageDispatcher& dispatcher, const std::string& payload) {
    SuiteMessage message((std::string(SuiteMessage::TYPE_PREFIX) + "test").c_str());
    message.SetPayload(payload.c_str());
    return dispatcher.Send(message);
}

// One send to a broker that never reads, and the other calls made meanwhile.
struct StalledSend {
    bool serving = false;
    bool underWay = false;  // some of the frame reached the pipe before the send returned
    bool readyMeanwhile = false;
    bool instanceMeanwhile = false;
    HalvexMessageErrorCode sent = HALVEX_MESSAGE_SUCCESS;
};

StalledSend sendToAStalledBroker() {
    StalledSend outcome;
    StalledBroker broker;
    DispatcherUse use;
    outcome.serving = broker.serving() && use.result == HALVEX_MESSAGE_SUCCESS && use.dispatcher->IsReady();
    if (!outcome.serving) {
        return outcome;
    }
    // Far more than the pipe holds, so the write cannot complete.
    const std::string payload(512 * 1024, 'x');
    std::atomic<bool> sendReturned{false};
    std::thread sender([&] {
        outcome.sent = sendText(*use.dispatcher, payload);
        sendReturned = true;
    });
    while (broker.pendingBytes() == 0 && !sendReturned) {
        ::SwitchToThread();
    }
    outcome.underWay = !sendReturned;
    if (outcome.underWay) {
        outcome.readyMeanwhile = use.dispatcher->IsReady() && !sendReturned;
        DispatcherUse another;
        outcome.instanceMeanwhile = another.result == HALVEX_MESSAGE_SUCCESS && !sendReturned;
    }
    sender.join();
    return outcome;
}

// Whether the other calls wait for the stalled send is told by the order
// of events, never by a time: each is made only once the frame is seen in
// the pipe, and must return while the send is still under way. The send
// gives up after the library's fixed time-out, so a try in which the calls
// came back only after it tells nothing either way and is made again; calls
// that wait for the send never come back in time.
TEST(MessagingLibrary, SendToABrokerThatNeverReadsFailsWithoutHoldingUpOtherThreads) {
    constexpr int kMostTries = 5;
    StalledSend outcome;
    int tries = 0;
    while (tries++ < kMostTries && !(outcome.readyMeanwhile && outcome.instanceMeanwhile)) {
        outcome = sendToAStalledBroker();
        ASSERT_TRUE(outcome.serving);
        ASSERT_TRUE(outcome.underWay) << "the send returned before any of its frame reached the pipe";
        EXPECT_EQ(outcome.sent, HALVEX_MESSAGE_SEND_FAILED);
    }
    EXPECT_TRUE(outcome.readyMeanwhile) << "IsReady waited for the stalled send, " << kMostTries << " tries";
    EXPECT_TRUE(outcome.instanceMeanwhile) << "GetInstance waited for the stalled send, " << kMostTries << " tries";
}

// A broker that went breaks the connection; the send that finds it broken
// fails, and the next one connects to whichever broker serves the pipe now.
TEST(MessagingLibrary, ReconnectsToTheNextBrokerAfterTheConnectionBroke) {
    testing_support::ScopedTempFolder temp;
    DispatcherUse use;
    ASSERT_EQ(use.result, HALVEX_MESSAGE_SUCCESS);
    {
        testing_support::RunningBroker first(L"OrmikIPCBroker.exe", temp.path(), 1);
        ASSERT_TRUE(first.waitUntilReady());
        ASSERT_TRUE(use.dispatcher->IsReady());
        EXPECT_EQ(sendText(*use.dispatcher, "to the first"), HALVEX_MESSAGE_SUCCESS);
        EXPECT_EQ(first.wait(), 0);
        EXPECT_NE(first.output().find("to the first"), std::string::npos);
    }
    EXPECT_NE(sendText(*use.dispatcher, "to nobody"), HALVEX_MESSAGE_SUCCESS);

    testing_support::RunningBroker second(L"OrmikIPCBroker.exe", temp.path(), 1);
    ASSERT_TRUE(second.waitUntilReady());
    EXPECT_TRUE(use.dispatcher->IsReady());
    EXPECT_EQ(sendText(*use.dispatcher, "to the second"), HALVEX_MESSAGE_SUCCESS);
    EXPECT_EQ(second.wait(), 0);
    EXPECT_EQ(second.output(), brokerLine("to the second"));
}

// Null texts are refused where a text is needed and read as empty where a
// message is built.
TEST(MessagingLibrary, NullArgumentsAreRefusedOrReadAsEmpty) {
    EXPECT_EQ(IHalvexMessageDispatcher::SetConfig(nullptr, "1.0"), HALVEX_MESSAGE_INVALID_ARGUMENT);
    EXPECT_EQ(IHalvexMessageDispatcher::SetConfig("QXR_", nullptr), HALVEX_MESSAGE_INVALID_ARGUMENT);
    EXPECT_EQ(IHalvexMessageDispatcher::SetConfig("QXR_", "1.0"), HALVEX_MESSAGE_SUCCESS);
    EXPECT_EQ(IHalvexMessageDispatcher::GetInstance(nullptr), HALVEX_MESSAGE_INVALID_ARGUMENT);

    SuiteMessage message(nullptr);
    EXPECT_STREQ(message.GetType(), "");
    message.SetPayload("set");
    message.SetPayload(nullptr);
    EXPECT_STREQ(message.GetPayload(), "");
    EXPECT_TRUE(message.IsComplete());
}

struct FieldCase {
    const char* label;
    std::size_t payloadBytes;
    HalvexMessageErrorCode sent;
};

// A field as large as the broker takes arrives; one byte more is refused
// before anything is written, and the connection carries the next message.
TEST(MessagingLibrary, FieldsUpToWhatTheBrokerTakesArriveAndLargerOnesAreRefusedWithoutBreakingTheConnection) {
    const FieldCase cases[] = {
        {"largest", halvex_broker::kMaxFieldBytes, HALVEX_MESSAGE_SUCCESS},
        {"one byte larger", halvex_broker::kMaxFieldBytes + 1, HALVEX_MESSAGE_TOO_LARGE},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.label);
        const bool arrives = c.sent == HALVEX_MESSAGE_SUCCESS;
        testing_support::ScopedTempFolder temp;
        testing_support::RunningBroker broker(L"OrmikIPCBroker.exe", temp.path(), arrives ? 2 : 1);
        ASSERT_TRUE(broker.waitUntilReady());
        const std::string payload(c.payloadBytes, 'y');
        {
            DispatcherUse use;
            ASSERT_EQ(use.result, HALVEX_MESSAGE_SUCCESS);
            ASSERT_TRUE(use.dispatcher->IsReady());
            EXPECT_EQ(sendText(*use.dispatcher, payload), c.sent);
            EXPECT_EQ(sendText(*use.dispatcher, "small"), HALVEX_MESSAGE_SUCCESS);
        }
        EXPECT_EQ(broker.wait(), 0);
        EXPECT_EQ(broker.output(), (arrives ? brokerLine(payload) : std::string()) + brokerLine("small"));
    }
}

}  // namespace
