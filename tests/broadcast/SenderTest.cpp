/*
 * Drives the sign-in and sign-out senders against a scripted messaging port and checks what they
 * call, send and log. ScriptedLibrary, its ScriptedDispatcher and JournalClock append to one
 * shared Journal, so a single comparison covers the order of library calls and pauses together.
 * The fixture installs an empty broker file, switches tracing on through a marker file and notes
 * the length of the log, so that logged() returns the current test's records only. A test sets
 * result fields on the library, calls a sender and then reads the journal, the stored message and
 * the log. The last test needs no fixture and checks the escaping in the payload builders
 * directly.
 */
#include "BrokerInstall.h"
#include "ExpectedPayloads.h"
#include "FileContents.h"
#include "LoggedRecords.h"
#include "ScopedTempFolder.h"
#include "broadcast/StatusPayload.h"
#include "broadcast/StatusSenders.h"
#include "logging/Logger.h"

#include "HalvexMessage5.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Journal = std::vector<std::string>;

const std::string kPrefix = "scripted.prefix.";

// A dispatcher that turns ready after a given number of queries.
class ScriptedDispatcher {
public:
    explicit ScriptedDispatcher(Journal& journal) : journal_(journal) {}

    // The call and its texts are stored before the throw, so a send that throws still counts in
    // the journal.
    int Send(const std::string& type, const std::string& payload) {
        journal_.push_back("Send");
        sentType = type;
        sentPayload = payload;
        if (throwOnSend) {
            throw std::runtime_error("thrown by the library");
        }
        return sendResult;
    }
    bool IsReady() {
        journal_.push_back("IsReady");
        // With readyAfterQueries at 7, queries 1 to 7 answer false and the eighth, 8 > 7, answers
        // true. A negative value stops at the first operand and is never ready.
        return readyAfterQueries >= 0 && ++queries > readyAfterQueries;
    }

    int readyAfterQueries = 0;  // false answers before the first true; -1: never ready
    int sendResult = HALVEX_MESSAGE_SUCCESS;
    bool throwOnSend = false;
    std::string sentType;
    std::string sentPayload;

private:
    Journal& journal_;
    int queries = 0;
};

// The library's calls as the port offers them; a message's texts are kept
// in the test, keyed by the room the sender holds it in.
class ScriptedLibrary : public halvex::MessagingPort {
public:
    // dispatcher is declared before journal_ and so is initialised first; it takes the parameter
    // because the member reference is not bound yet.
    explicit ScriptedLibrary(Journal& journal) : dispatcher(journal), journal_(journal) {}

    int setConfig(const char* prefix, const char* version) override {
        journal_.push_back(std::string("SetConfig ") + prefix + " " + version);
        // A failure code on purpose: a sender that acted on it would not reach GetInstance, and
        // the journal comparisons would fail.
        return HALVEX_MESSAGE_NOT_CONFIGURED;  // ignored by the senders
    }
    int getInstance(Halvex5PortDispatcher** instance) override {
        journal_.push_back("GetInstance");
        if (instanceResult != HALVEX_MESSAGE_SUCCESS) {
            // *instance stays untouched on failure, so a sender must look at the result before the
            // pointer.
            return instanceResult;
        }
        *instance = nullDispatcher ? nullptr : handle();
        return HALVEX_MESSAGE_SUCCESS;
    }
    bool isReady(Halvex5PortDispatcher* instance) override {
        // The sender has to pass back the very pointer that getInstance handed out.
        EXPECT_EQ(instance, handle());
        return dispatcher.IsReady();
    }
    const char* typePrefix() override { return kPrefix.c_str(); }
    int constructMessage(Halvex5PortMessageRoom& room, const char* type) override {
        journal_.push_back("SuiteMessage");
        if (constructResult == HALVEX_MESSAGE_SUCCESS) {
            // An entry exists only for a message that was made. Filling or sending any other room
            // makes at() throw, and the room must keep its address until destroyMessage because
            // that address is the key.
            messages[&room] = {type, ""};
        }
        return constructResult;
    }
    int setPayload(Halvex5PortMessageRoom& room, const char* payload) override {
        journal_.push_back("SetPayload");
        // The text is stored even when payloadResult is a failure: the message exists by then and
        // still has to be destroyed.
        messages.at(&room).second = payload;
        return payloadResult;
    }
    int send(Halvex5PortDispatcher* instance, Halvex5PortMessageRoom& room) override {
        EXPECT_EQ(instance, handle());
        return dispatcher.Send(messages.at(&room).first, messages.at(&room).second);
    }
    void destroyMessage(Halvex5PortMessageRoom& room) override {
        // erase returns 0 for a message never made or already destroyed, so both mistakes fail the
        // test here.
        EXPECT_EQ(messages.erase(&room), 1u);
        journal_.push_back("~SuiteMessage");
    }
    void releaseInstance() override { journal_.push_back("ReleaseInstance"); }

    ScriptedDispatcher dispatcher;
    int instanceResult = HALVEX_MESSAGE_SUCCESS;
    bool nullDispatcher = false;                   // success, but no dispatcher
    int constructResult = HALVEX_MESSAGE_SUCCESS;  // the port's fault code when the library faulted
    int payloadResult = HALVEX_MESSAGE_SUCCESS;
    // Type and payload of each live message; empty again once every message made has been
    // destroyed.
    std::map<const Halvex5PortMessageRoom*, std::pair<std::string, std::string>> messages;

private:
    // The address serves as an identity to compare; the scripted calls go to the dispatcher member
    // and never through this pointer.
    Halvex5PortDispatcher* handle() { return reinterpret_cast<Halvex5PortDispatcher*>(&dispatcher); }

    Journal& journal_;
};

// Passes real times through, for whoever asks for them, but only records sleeps: a full readiness
// wait of twenty times 50 ms costs the test no time.
class JournalClock : public platform::Clock {
public:
    explicit JournalClock(Journal& journal) : journal_(journal) {}
    std::uint64_t nowMs() const override { return platform::systemClock().nowMs(); }
    SYSTEMTIME localNow() const override { return platform::systemClock().localNow(); }
    std::uint64_t tickMs() const override { return platform::systemClock().tickMs(); }
    void sleepMs(unsigned long ms) const override { journal_.push_back("Sleep " + std::to_string(ms)); }

private:
    Journal& journal_;
};

// The broker is installed under the test's own Common Files folder unless a
// test removes it; the log is the process logger's, with TRACE let through.
class SenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        broker = testing_support::installBroker(temp.file(L"common"), testing_support::BrokerCopy::kEmptyFile);
        logPath = getLogger()->defaultTarget()->filePath();
        // The + 1 keeps the backslash in front of the marker's name. Without any backslash in the
        // path, npos + 1 wraps to 0 and the name stands alone.
        marker = logPath.substr(0, logPath.rfind(L'\\') + 1) + L"Trelm.trace";
        testing_support::writeBytes(marker, {});
        // The log file is shared by the tests of this process, so lines already there are counted
        // and later skipped.
        logStart = testing_support::logLines(logPath).size();
    }
    // The marker lies beside the log and not under temp, so it has to be removed explicitly.
    void TearDown() override { ::DeleteFileW(marker.c_str()); }

    void uninstallBroker() { ::DeleteFileW(broker.c_str()); }

    // "LEVEL channel | message" of each record this test logged.
    std::vector<std::wstring> logged() const {
        return testing_support::recordSummaries(testing_support::logLines(logPath), logStart);
    }

    static long count(const Journal& journal, const std::string& entry) {
        return static_cast<long>(std::count(journal.begin(), journal.end(), entry));
    }

    // Declared before commonFiles, which builds its paths from it. Members are destroyed in
    // reverse order, so the folder also outlives commonFiles.
    testing_support::ScopedTempFolder temp;
    testing_support::ScopedCommonFiles commonFiles{temp.file(L"common"), temp.file(L"nothing")};
    std::wstring broker;
    std::wstring logPath;
    std::wstring marker;
    std::size_t logStart = 0;
    // Has to precede library and clock, which keep references to it.
    Journal journal;
    ScriptedLibrary library{journal};
    JournalClock clock{journal};
};

TEST_F(SenderTest, SigninSendsThePayloadOfItsKindAndLogsIt) {
    halvex::sendHalvex5Message("abc", "xyz", library, clock);
    // The pause sits between the send and the release, and the message is destroyed after the
    // instance is released. Any swap of these steps fails the comparison.
    EXPECT_EQ(journal, (Journal{"SetConfig QXR_ 1.0", "GetInstance", "IsReady", "SuiteMessage", "SetPayload", "Send",
                                "Sleep 50", "ReleaseInstance", "~SuiteMessage"}));
    EXPECT_EQ(library.dispatcher.sentType, kPrefix + "com.ormik.qxr.QXRKSVStatus");
    EXPECT_EQ(library.dispatcher.sentPayload, testing_support::kSigninPayloadAbcXyz);
    // Two banner records come first, then the payload's TRACE record, three in all for a
    // successful send.
    auto expected = testing_support::bannerSummaries(L"Halvex5EventHandler");
    expected.push_back(L"TRACE Halvex5EventHandler | Halvex5 Message Payload: " +
                       testing_support::fromUtf8(testing_support::kSigninPayloadAbcXyz));
    EXPECT_EQ(logged(), expected);
}

TEST_F(SenderTest, SignoutSendsThePayloadOfItsKind) {
    halvex::sendHalvex5MessageForSignout("abc", library, clock);
    EXPECT_EQ(library.dispatcher.sentType, kPrefix + "com.ormik.qxr.QXRSIGNOUTStatus");
    EXPECT_EQ(library.dispatcher.sentPayload, testing_support::kSignoutPayloadAbc);
    EXPECT_EQ(count(journal, "ReleaseInstance"), 1);
}

TEST_F(SenderTest, ReadinessWaitPollsAtMostTwentyTimes) {
    struct Case {
        int readyAfter;
        long queries;
        long sleepsBeforeSend;
    };
    // The first query comes before any sleep, so twenty sleeps go with 21 queries. A library ready
    // after 20 false answers is caught by the last query; one that is never ready (-1) costs the
    // same 21 queries, and the message is sent all the same.
    for (const Case c : {Case{0, 1, 0}, Case{1, 2, 1}, Case{7, 8, 7}, Case{20, 21, 20}, Case{-1, 21, 20}}) {
        journal.clear();
        // A fresh library for each case, since the dispatcher's query count runs on; the journal
        // is shared and so is cleared above.
        ScriptedLibrary scripted(journal);
        scripted.dispatcher.readyAfterQueries = c.readyAfter;
        halvex::sendHalvex5Message("s", "c", scripted, clock);
        const auto send = std::find(journal.begin(), journal.end(), "Send");
        ASSERT_NE(send, journal.end()) << c.readyAfter;
        EXPECT_EQ(count(journal, "IsReady"), c.queries) << c.readyAfter;
        // Splitting the journal at Send separates the readiness sleeps from the one pause after
        // the send, which has the same text.
        EXPECT_EQ(std::count(journal.begin(), send, "Sleep 50"), c.sleepsBeforeSend) << c.readyAfter;
        EXPECT_EQ(std::count(send, journal.end(), "Sleep 50"), 1) << c.readyAfter;
        EXPECT_EQ(journal.back(), "~SuiteMessage");
    }
}

TEST_F(SenderTest, FailedGetInstanceIsLoggedAndNothingIsReleased) {
    // An arbitrary failure code that has to turn up unchanged in the warning.
    library.instanceResult = static_cast<HalvexMessageErrorCode>(5);
    halvex::sendHalvex5Message("abc", "xyz", library, clock);
    // No instance was acquired, so the journal ends at the failing call, without message, pause or
    // release.
    EXPECT_EQ(journal, (Journal{"SetConfig QXR_ 1.0", "GetInstance"}));
    EXPECT_EQ(logged().back(), L"WARN Halvex5EventHandler | Unable to create instance of Halvex5Dispatcher with error code 5");
}

// A library that reports success but hands out no dispatcher: nothing can
// be sent, which is logged with the code it gave; what it handed out is
// still given back.
TEST_F(SenderTest, GetInstanceWithoutADispatcherIsLoggedAndReleased) {
    library.nullDispatcher = true;
    halvex::sendHalvex5Message("abc", "xyz", library, clock);
    halvex::sendHalvex5MessageForSignout("abc", library, clock);
    EXPECT_EQ(journal, (Journal{"SetConfig QXR_ 1.0", "GetInstance", "ReleaseInstance", "SetConfig QXR_ 1.0",
                                "GetInstance", "ReleaseInstance"}));
    const auto records = logged();
    // Each of the two calls logs two banner records and one warning, which puts the warnings at
    // indexes 2 and 5.
    ASSERT_EQ(records.size(), 6u);
    // The code is 0 because the library itself reported success; the null dispatcher alone makes
    // this a failure.
    EXPECT_EQ(records[2], L"WARN Halvex5EventHandler | Unable to create instance of Halvex5Dispatcher with error code 0");
    EXPECT_EQ(records[5], records[2]);
}

TEST_F(SenderTest, FailedSendIsLoggedThenPausedAndReleasedLikeASuccess) {
    library.dispatcher.sendResult = HALVEX_MESSAGE_NOT_CONNECTED;
    halvex::sendHalvex5Message("abc", "xyz", library, clock);
    halvex::sendHalvex5MessageForSignout("abc", library, clock);
    EXPECT_EQ(count(journal, "Sleep 50"), 2);
    EXPECT_EQ(count(journal, "ReleaseInstance"), 2);
    const auto records = logged();
    // Three records a call, banner and warning: the payload's TRACE record is missing after a
    // failed send.
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[2], L"WARN Halvex5EventHandler | Failed to send Halvex5 message QXRKSVStatus with error code 3");
    EXPECT_EQ(records[5], L"WARN Halvex5EventHandler | Failed to send Halvex5 message QXRSIGNOUTStatus with error code 3");
}

TEST_F(SenderTest, MissingBrokerStopsBeforeTheLibrary) {
    uninstallBroker();
    halvex::sendHalvex5Message("abc", "xyz", library, clock);
    halvex::sendHalvex5MessageForSignout("abc", library, clock);
    // Not even SetConfig is called: the broker check comes before the first use of the library.
    EXPECT_TRUE(journal.empty());
    const auto records = logged();
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[2], L"ERROR Halvex5EventHandler | OrmikIPCBroker not installed, halvex5 event for sign in sending failed.");
    EXPECT_EQ(records[5], L"ERROR Halvex5EventHandler | OrmikIPCBroker not installed, halvex5 event for signout sending failed.");
}

TEST_F(SenderTest, LongPayloadIsCutInTheLogLineOnly) {
    const std::string status(3000, 's');
    halvex::sendHalvex5Message(status, "", library, clock);
    const std::string payload = "<QXRKSVStatus><Status>" + status + "</Status> <CallerID></CallerID></QXRKSVStatus>";
    EXPECT_EQ(library.dispatcher.sentPayload, payload);
    const std::wstring line = logged().back();
    const std::wstring shown = line.substr(line.find(L"Halvex5 Message Payload: "));
    // The limit covers the message text, not the level and channel before it. The label takes 25
    // of the 1022 characters, leaving 997 for the payload; its opening tags take 22, so 975 of the
    // 3000 letters are shown.
    EXPECT_EQ(shown.size(), 1022u);
    EXPECT_EQ(testing_support::toUtf8(shown), ("Halvex5 Message Payload: " + payload).substr(0, 1022));
}

TEST_F(SenderTest, TraceLineShowsThePayloadAsSent) {
    // \xFF is not UTF-8 and \x01 is no XML character, so both become U+FFFD; the carriage return
    // becomes a reference and the euro sign passes unchanged.
    halvex::sendHalvex5Message("a\xFF\rb\xE2\x82\xAC", "\x01", library, clock);
    const std::string payload =
        "<QXRKSVStatus><Status>a\xEF\xBF\xBD&#13;b\xE2\x82\xAC</Status> <CallerID>\xEF\xBF\xBD</CallerID></QXRKSVStatus>";
    EXPECT_EQ(library.dispatcher.sentPayload, payload);
    EXPECT_EQ(testing_support::toUtf8(logged().back()),
              "TRACE Halvex5EventHandler | Halvex5 Message Payload: " + payload);
}

// Whatever the library does, the sender reports nothing to its caller and
// still releases what it acquired.
TEST_F(SenderTest, ThrowingLibraryIsNeitherPassedOnNorLeftHeld) {
    library.dispatcher.throwOnSend = true;
    EXPECT_NO_THROW(halvex::sendHalvex5Message("abc", "xyz", library, clock));
    EXPECT_NO_THROW(halvex::sendHalvex5MessageForSignout("abc", library, clock));
    EXPECT_EQ(count(journal, "Send"), 2);
    EXPECT_EQ(count(journal, "ReleaseInstance"), 2);
    // After a send that throws, the release is the last entry, whereas after a send that returns
    // it is the destruction of the message.
    EXPECT_EQ(journal.back(), "ReleaseInstance");
}

// A library that faulted while making the message or taking its payload
// (the port reports it with a fault code): nothing is sent, the failure is
// logged as a failed send, and the pause, the release and the destruction of
// a message that was made follow as after any send.
TEST_F(SenderTest, MessageTheLibraryCouldNotMakeOrFillIsLoggedAsAFailedSend) {
    // The Windows status 0xC0000005 read as a signed 32-bit int: 3221225477 - 4294967296 =
    // -1073741819. The warning shows it in this signed form.
    constexpr int kAccessViolation = -1073741819;
    library.constructResult = kAccessViolation;
    halvex::sendHalvex5Message("abc", "xyz", library, clock);
    // No ~SuiteMessage here: nothing was made, and destroying it would fail the check in
    // destroyMessage.
    EXPECT_EQ(journal, (Journal{"SetConfig QXR_ 1.0", "GetInstance", "IsReady", "SuiteMessage", "Sleep 50",
                                "ReleaseInstance"}));
    EXPECT_EQ(logged().back(),
              L"WARN Halvex5EventHandler | Failed to send Halvex5 message QXRKSVStatus with error code -1073741819");

    // Only the journal starts afresh; the log goes on, which is why the checks look at its last
    // record.
    journal.clear();
    library.constructResult = HALVEX_MESSAGE_SUCCESS;
    library.payloadResult = kAccessViolation;
    halvex::sendHalvex5MessageForSignout("abc", library, clock);
    EXPECT_EQ(journal, (Journal{"SetConfig QXR_ 1.0", "GetInstance", "IsReady", "SuiteMessage", "SetPayload",
                                "Sleep 50", "ReleaseInstance", "~SuiteMessage"}));
    EXPECT_EQ(logged().back(),
              L"WARN Halvex5EventHandler | Failed to send Halvex5 message QXRSIGNOUTStatus with error code -1073741819");
    EXPECT_TRUE(library.messages.empty());
}

struct EscapeCase {
    const char* status;
    const char* callerId;
    const char* payload;
};

TEST(StatusPayload, HostTextsAreEscapedSoEveryPayloadKeepsItsElements) {
    // The third case tries to close Status early and add an element of its own, and has to arrive
    // as plain text. Its caller id is already escaped and is escaped again, since host text is
    // never taken for markup. Quotes stay as they are, because the texts stand in element content
    // and not in attributes.
    const EscapeCase cases[] = {
        {"", "", "<QXRKSVStatus><Status></Status> <CallerID></CallerID></QXRKSVStatus>"},
        {"a<b", "x&y", "<QXRKSVStatus><Status>a&lt;b</Status> <CallerID>x&amp;y</CallerID></QXRKSVStatus>"},
        {"</Status><Forged>1</Forged><Status>", "&amp;",
         "<QXRKSVStatus><Status>&lt;/Status&gt;&lt;Forged&gt;1&lt;/Forged&gt;&lt;Status&gt;</Status> "
         "<CallerID>&amp;amp;</CallerID></QXRKSVStatus>"},
        {"\"quoted\" 'single' \xC3\xA4 \t", "id",
         "<QXRKSVStatus><Status>\"quoted\" 'single' \xC3\xA4 \t</Status> <CallerID>id</CallerID></QXRKSVStatus>"},
    };
    for (const auto& c : cases) {
        const std::string payload = halvex::signinPayload(c.status, c.callerId);
        EXPECT_EQ(payload, c.payload);
        // Only the fixed tags open elements.
        EXPECT_EQ(std::count(payload.begin(), payload.end(), '<'), 6);
    }
    EXPECT_EQ(halvex::signoutPayload("<&>"), "<QXRSIGNOUTStatus><Status>&lt;&amp;&gt;</Status></QXRSIGNOUTStatus>");
}

}  // namespace
