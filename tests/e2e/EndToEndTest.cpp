// halvex-broadcast.exe against the real DLL, the stand-in library and a
// running stand-in broker, all as separate processes.
#include "ExpectedPayloads.h"
#include "HostToolFixture.h"
#include "LoadedLibrary.h"
#include "RunningBroker.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using testing_support::RunningBroker;
using testing_support::ScopedCommonFiles;
using testing_support::ScopedVariable;

const std::string kTypePrefix = "ormik.halvex5.";
const std::string kSigninAbc = testing_support::kSigninPayloadAbcXyz;
const std::string kSignoutAbc = testing_support::kSignoutPayloadAbc;

// The broker's line for a message whose texts need no JSON escapes.
std::string brokerLine(const std::string& type, const std::string& payload) {
    // The type arrives with the library's prefix in front, as in
    // ormik.halvex5.com.ormik.qxr.QXRKSVStatus.
    return "{\"type\":\"" + kTypePrefix + type + "\",\"payload\":\"" + payload + "\"}";
}

// Runs the tool against an installed broker file that can really be started. A test calls
// startBroker with the exact number of messages it expects, broadcasts, and then calls received(),
// which waits for the broker to end. A count above what is sent leaves that wait without its last
// message, and a test that never calls startBroker must not call received(), since broker is null
// until then.
class EndToEndTest : public HostToolTest {
protected:
    EndToEndTest() : HostToolTest(testing_support::BrokerCopy::kRunnable) {}

    void startBroker(unsigned messages) {
        broker = std::make_unique<RunningBroker>(installedBroker, temp.path(), messages);
        // Without this wait the first broadcast would race the broker's start.
        ASSERT_TRUE(broker->waitUntilReady());
    }

    // The broker's lines once it has stopped after its count.
    std::vector<std::string> received() {
        // The output is read only after the broker's exit, so it is complete.
        EXPECT_EQ(broker->wait(), 0);
        return testing_support::textLines(broker->output());
    }

    // Returns the tool's exit code; what it printed is then in toolOutput and toolErrors.
    long broadcast(const std::vector<std::wstring>& arguments) {
        return runTool(testing_support::programFolder() + L"halvex-broadcast.exe", arguments);
    }

    std::unique_ptr<RunningBroker> broker;
};

// One banner for each of the two log channels a broadcast passes through: the exported function's
// first, then the sender's. Each consists of two records, which the tests use as [0] and [1].
const std::vector<std::wstring> kEntryBanner = testing_support::bannerSummaries(L"halvexEventDispatcher");
const std::vector<std::wstring> kSenderBanner = testing_support::bannerSummaries(L"Halvex5EventHandler");

TEST_F(EndToEndTest, SigninAndSignoutReachTheBrokerAndTheLog) {
    startBroker(3);
    EXPECT_EQ(broadcast({L"signin", L"--status", L"abc", L"--caller-id", L"xyz"}), 0);
    EXPECT_NE(toolOutput.find("broadcastHalvexEvent: accepted"), std::string::npos);
    EXPECT_NE(toolOutput.find("Halvex5 Message Payload: " + kSigninAbc), std::string::npos);
    EXPECT_EQ(broadcast({L"signin", L"--status", L"abc", L"--caller-id", L"xyz", L"--app-id", L"host"}), 0);
    EXPECT_EQ(broadcast({L"signout", L"--status", L"abc"}), 0);

    const auto lines = received();
    // Stops the test before the indexing below if a message is missing.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], brokerLine("com.ormik.qxr.QXRKSVStatus", kSigninAbc));
    EXPECT_EQ(lines[1], lines[0]);  // an application id changes nothing in the message
    EXPECT_EQ(lines[2], brokerLine("com.ormik.qxr.QXRSIGNOUTStatus", kSignoutAbc));

    const std::wstring signinPayload = L"TRACE Halvex5EventHandler | Halvex5 Message Payload: " +
                                       testing_support::fromUtf8(kSigninAbc);
    // Seven records for the first run and six for each of the others. The extra one is the INFO
    // record about the default appId, which is absent when --app-id is given and is not written
    // for a sign-out at all.
    const std::vector<std::wstring> expected = {
        kEntryBanner[0], kEntryBanner[1], L"TRACE halvexEventDispatcher | Inside broadcastHalvexEvent...",
        L"INFO halvexEventDispatcher | Taking appId as default in broadcastHalvexEvent",
        kSenderBanner[0], kSenderBanner[1], signinPayload,
        kEntryBanner[0], kEntryBanner[1], L"TRACE halvexEventDispatcher | Inside broadcastHalvexEvent...",
        kSenderBanner[0], kSenderBanner[1], signinPayload,
        kEntryBanner[0], kEntryBanner[1], L"TRACE halvexEventDispatcher | Inside broadcastSignoutHalvexEvent...",
        kSenderBanner[0], kSenderBanner[1],
        L"TRACE Halvex5EventHandler | Halvex5 Message Payload: " + testing_support::fromUtf8(kSignoutAbc)};
    EXPECT_EQ(logged(), expected);
}

TEST_F(EndToEndTest, MissingStatusIsRejectedWithoutAMessage) {
    // The count of one is what proves the rejections: had a rejected call sent anything, that
    // message would have used up the count and stood in lines[0] in place of the sentinel.
    startBroker(1);
    EXPECT_EQ(broadcast({L"signin", L"--null-status", L"--caller-id", L"xyz"}), 1);
    EXPECT_NE(toolOutput.find("broadcastHalvexEvent: rejected"), std::string::npos);
    EXPECT_EQ(broadcast({L"signout", L"--null-status"}), 1);
    // The only message the broker sees is this last one.
    EXPECT_EQ(broadcast({L"signout", L"--status", L"sentinel"}), 0);
    const auto lines = received();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("sentinel"), std::string::npos);

    const auto records = logged();
    // Four records for each rejected call: two of the entry banner, the TRACE and the ERROR. The
    // sender's banner is missing, so the sender was not reached. The sentinel's own records
    // follow, hence at least eight.
    ASSERT_GE(records.size(), 8u);
    EXPECT_EQ(std::vector<std::wstring>(records.begin(), records.begin() + 8),
              (std::vector<std::wstring>{
                  kEntryBanner[0], kEntryBanner[1], L"TRACE halvexEventDispatcher | Inside broadcastHalvexEvent...",
                  L"ERROR halvexEventDispatcher | Invalid status message to broadcastHalvexEvent quitting...",
                  kEntryBanner[0], kEntryBanner[1],
                  L"TRACE halvexEventDispatcher | Inside broadcastSignoutHalvexEvent...",
                  L"ERROR halvexEventDispatcher | Invalid status message to broadcastSignoutHalvexEvent quitting..."}));
}

TEST_F(EndToEndTest, BrokerNotInstalledIsReportedInTheLogOnly) {
    startBroker(1);  // running, but not where the check looks
    {
        // Limited to this block, so that the sentinel broadcast below finds the broker again.
        ScopedVariable elsewhere(ScopedCommonFiles::kX86Variable, temp.file(L"nothing"));
        // The exit code is 0 although nothing is sent: it tells whether the arguments were
        // accepted, not whether a message arrived.
        EXPECT_EQ(broadcast({L"signin", L"--status", L"abc", L"--caller-id", L"xyz"}), 0);
    }
    const auto records = logged();
    // Two entry banner records, TRACE, INFO, two sender banner records and the ERROR at index 6.
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[6],
              L"ERROR Halvex5EventHandler | OrmikIPCBroker not installed, halvex5 event for sign in sending failed.");
    // No library call was made: the broker's first message is the next one.
    EXPECT_EQ(broadcast({L"signout", L"--status", L"sentinel"}), 0);
    const auto lines = received();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("sentinel"), std::string::npos);
}

TEST_F(EndToEndTest, InstalledButNotRunningBrokerFailsTheSendAfterTheWait) {
    // No broker is started here, so the sender uses up its readiness wait, tries the send all the
    // same and still leaves the exit code at 0.
    EXPECT_EQ(broadcast({L"signin", L"--status", L"abc", L"--caller-id", L"xyz"}), 0);
    const auto records = logged();
    ASSERT_EQ(records.size(), 7u);
    EXPECT_EQ(records[6], L"WARN Halvex5EventHandler | Failed to send Halvex5 message QXRKSVStatus with error code 3");
}

TEST_F(EndToEndTest, BroadcastsFromSeveralThreadsOfOneHostAllArrive) {
    constexpr int kThreads = 4;
    startBroker(kThreads);
    testing_support::LoadedLibrary library(testing_support::programFolder() + L"HalvexEventDispatcher.dll");
    using SigninFunction = bool(__cdecl*)(const char*, const char*, const char*, const char*, const char*);
    // The lookup goes by name alone, so SigninFunction has to match the export's parameters and
    // calling convention; a mismatch would not show up before the call.
    auto signin = library.function<SigninFunction>("broadcastHalvexEvent");
    ASSERT_NE(signin, nullptr);
    std::vector<std::thread> hosts;
    // A plain array, in which every thread writes an element of its own and no lock is needed. A
    // std::vector<bool> packs its elements into shared words, and the writes would collide.
    bool accepted[kThreads] = {};
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, because the loop changes it while the threads run.
        hosts.emplace_back([&, t] {
            const std::string status = "thread" + std::to_string(t);
            accepted[t] = signin("app", status.c_str(), "caller", nullptr, nullptr);
        });
    }
    for (auto& host : hosts) {
        host.join();
    }
    // Only after every join: unloading the DLL earlier would take the code away from under a
    // thread still inside it.
    library.free();
    EXPECT_TRUE(std::all_of(accepted, accepted + kThreads, [](bool a) { return a; }));
    auto lines = received();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads));
    // The threads' messages arrive in any order. The lines differ only in the digit after
    // "thread", so sorting puts them in the order of t, as long as there are no more than ten
    // threads.
    std::sort(lines.begin(), lines.end());
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(lines[t], brokerLine("com.ormik.qxr.QXRKSVStatus", "<QXRKSVStatus><Status>thread" + std::to_string(t) +
                                                                         "</Status> <CallerID>caller</CallerID></QXRKSVStatus>"));
    }
}

TEST_F(EndToEndTest, ToolReportsAMissingLibraryOrExportInWords) {
    // The trailing backslash stays in the path, so that file names can be appended directly.
    const std::wstring alone = temp.file(L"alone\\");
    ::CreateDirectoryW(alone.c_str(), nullptr);
    const std::wstring tool = alone + L"halvex-broadcast.exe";
    // The tool is run from a folder of its own, where the DLLs that lie beside it in the program
    // folder are not found.
    ASSERT_TRUE(::CopyFileW((testing_support::programFolder() + L"halvex-broadcast.exe").c_str(), tool.c_str(), TRUE));
    const std::string folder = testing_support::toUtf8(alone);
    const std::string missing =
        "halvex-broadcast: HalvexEventDispatcher.dll, or HalvexMessage5.dll that it needs, is missing from " + folder;

    EXPECT_EQ(runTool(tool, {L"signin", L"--status", L"abc"}), 3);
    EXPECT_NE(toolErrors.find("halvex-broadcast: cannot load " + folder + "HalvexEventDispatcher.dll: "),
              std::string::npos)
        << toolErrors;
    // Windows gives 126, module not found, both for an absent DLL and for one whose own import is
    // absent. That is why the tool's message names both libraries, and why the same text is
    // expected again in the next step.
    EXPECT_NE(toolErrors.find("(error 126)"), std::string::npos) << toolErrors;
    EXPECT_NE(toolErrors.find(missing), std::string::npos) << toolErrors;

    // The DLL is there, but the messaging library it imports is not.
    ASSERT_TRUE(::CopyFileW((testing_support::programFolder() + L"HalvexEventDispatcher.dll").c_str(),
                            (alone + L"HalvexEventDispatcher.dll").c_str(), TRUE));
    EXPECT_EQ(runTool(tool, {L"signin", L"--status", L"abc"}), 3);
    EXPECT_NE(toolErrors.find(missing), std::string::npos) << toolErrors;

    // A DLL of that name without the exports.
    ASSERT_TRUE(::DeleteFileW((alone + L"HalvexEventDispatcher.dll").c_str()));
    // This DLL loads, so the tool gets past exit code 3 and fails at the lookup with 4. The
    // earlier copy had to be deleted first, because the TRUE argument makes CopyFileW refuse to
    // overwrite.
    ASSERT_TRUE(::CopyFileW((testing_support::programFolder() + L"logging_probe.dll").c_str(),
                            (alone + L"HalvexEventDispatcher.dll").c_str(), TRUE));
    EXPECT_EQ(runTool(tool, {L"signout", L"--status", L"abc"}), 4);
    // The export's name differs from the one the log records use for the same call,
    // broadcastSignoutHalvexEvent.
    EXPECT_NE(toolErrors.find("does not export broadcastHalvexEventForSignout"), std::string::npos) << toolErrors;
}

TEST_F(EndToEndTest, ToolHelpGoesToStandardOutputAndUsageErrorsSayWhatWasWrong) {
    for (const wchar_t* help : {L"--help", L"-h"}) {
        EXPECT_EQ(broadcast({help}), 0);
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(toolOutput.rfind("usage: halvex-broadcast signin", 0), 0u) << toolOutput;
        EXPECT_NE(toolOutput.find("Exit codes:"), std::string::npos);
        EXPECT_TRUE(toolErrors.empty());
    }
    struct Case {
        std::vector<std::wstring> arguments;
        const char* firstLine;
    };
    // In the second case --caller-id follows --status directly: it has to be seen as the next
    // option and not be taken for the status text.
    const Case cases[] = {
        {{L"signin"}, "halvex-broadcast: signin needs --status TEXT or --null-status"},
        {{L"signin", L"--status", L"--caller-id", L"xyz"}, "halvex-broadcast: --status needs a value"},
        {{L"signout", L"--count", L"1"}, "halvex-broadcast: unknown option '--count'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(broadcast(c.arguments), 2);
        const auto lines = testing_support::textLines(toolErrors);
        // The message and the usage text have to be separate lines; the check also guards the two
        // indexes below.
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.firstLine);
        EXPECT_EQ(lines[1].rfind("usage: halvex-broadcast signin", 0), 0u);
        EXPECT_TRUE(toolOutput.empty());
    }
}

// Texts beyond ASCII go through the DLL and the broker as UTF-8 and come back
// from the log as the same text; a value may follow its option after '='.
TEST_F(EndToEndTest, NonAsciiTextsArriveAndAreShownAsUtf8) {
    startBroker(1);
    // Two-byte and three-byte characters, and U+1F600, which is a surrogate pair in the wide
    // string and four bytes in UTF-8; a conversion that handled each half alone would not give the
    // expected text.
    const std::wstring status = L"gr\u00FC\u00DFe \u65E5\u672C \U0001F600";
    EXPECT_EQ(broadcast({L"signout", L"--status=" + status}), 0);
    const std::string utf8 = testing_support::toUtf8(status);
    EXPECT_NE(toolOutput.find("Halvex5 Message Payload: <QXRSIGNOUTStatus><Status>" + utf8 + "</Status>"),
              std::string::npos)
        << toolOutput;
    const auto lines = received();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], brokerLine("com.ormik.qxr.QXRSIGNOUTStatus",
                                   "<QXRSIGNOUTStatus><Status>" + utf8 + "</Status></QXRSIGNOUTStatus>"));
}

}  // namespace
