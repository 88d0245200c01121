// A messaging library that faults or throws inside a call: the DLL's guard
// turns that into a failed call, which the sender logs with the fault's code,
// and the host's call returns as after any other failure. The host tool and
// the real DLL run against the stand-in's fault-injecting build (see
// standins/HalvexMessage5/src/LibraryFaults.h), copied into a folder of
// their own so that the DLL loads that library.
#include "HostToolFixture.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing_support::ScopedVariable;

const std::wstring kAccessViolation = L"-1073741819";  // 0xC0000005
const std::wstring kCppException = L"-529697949";      // 0xE06D7363, an MSVC C++ throw

class LibraryFaultTest : public HostToolTest {
protected:
    // The broker is installed (only its file is looked for), not running.
    LibraryFaultTest() : HostToolTest(testing_support::BrokerCopy::kEmptyFile) {}

    void SetUp() override {
        HostToolTest::SetUp();
        host = temp.file(L"host\\");
        ::CreateDirectoryW(host.c_str(), nullptr);
        const std::wstring built = testing_support::programFolder();
        for (const auto& [from, name] : {std::pair<std::wstring, const wchar_t*>{built, L"halvex-broadcast.exe"},
                                         {built, L"HalvexEventDispatcher.dll"},
                                         {built + L"faulty-standin\\", L"HalvexMessage5.dll"}}) {
            ASSERT_TRUE(::CopyFileW((from + name).c_str(), (host + name).c_str(), FALSE)) << from << name;
        }
    }

    // Runs the host tool from its folder with the library told to fail as
    // `fault` says; returns its exit code.
    long broadcast(const std::wstring& fault, const std::vector<std::wstring>& arguments) {
        ScopedVariable injected(L"HALVEX_MESSAGE5_FAULT", fault);
        return runTool(host + L"halvex-broadcast.exe", arguments);
    }

    // "LEVEL channel | message" of the log's last record, or empty.
    std::wstring lastRecord() const {
        const auto records = logged();
        return records.empty() ? std::wstring() : records.back();
    }

    std::wstring host;
};

struct FaultCase {
    const wchar_t* fault;
    bool signout;
    std::wstring lastRecord;
};

TEST_F(LibraryFaultTest, AFaultOrThrowInTheLibraryIsAFailedCallThatIsLoggedAndTheHostsCallReturns) {
#if !defined(HALVEX_GUARD_CATCHES_FAULTS)
    // A MinGW-built library's exception cannot reach the port's catch: each
    // DLL links its own static libgcc, whose unwinder does not see the
    // other's frames, so a throw ends the host (std::terminate), and there
    // is no structured-exception guard for faults.
    GTEST_SKIP() << "the port for a GNU-ABI library cannot catch what the library raises";
#endif
    const std::wstring signinFailed = L"WARN Halvex5EventHandler | Failed to send Halvex5 message QXRKSVStatus with error code ";
    const std::wstring signoutFailed =
        L"WARN Halvex5EventHandler | Failed to send Halvex5 message QXRSIGNOUTStatus with error code ";
    const FaultCase cases[] = {
        {L"Send:fault", false, signinFailed + kAccessViolation},
        {L"Send:throw", false, signinFailed + kCppException},
        {L"Send:throw", true, signoutFailed + kCppException},
        {L"GetInstance:fault", false,
         L"WARN Halvex5EventHandler | Unable to create instance of Halvex5Dispatcher with error code " + kAccessViolation},
        {L"SuiteMessage:throw", true, signoutFailed + kCppException},
        {L"SetPayload:fault", false, signinFailed + kAccessViolation},
        // A readiness query that faults counts as not ready: after the whole
        // wait the send is tried, and finds no broker running.
        {L"IsReady:fault", false, signinFailed + L"3"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fault << (c.signout ? " signout" : " signin"));
        const long code = c.signout ? broadcast(c.fault, {L"signout", L"--status", L"abc"})
                                    : broadcast(c.fault, {L"signin", L"--status", L"abc", L"--caller-id", L"xyz"});
        EXPECT_EQ(code, 0);
        EXPECT_NE(toolOutput.find(c.signout ? "broadcastHalvexEventForSignout: accepted" : "broadcastHalvexEvent: accepted"),
                  std::string::npos)
            << toolOutput;
        EXPECT_EQ(lastRecord(), c.lastRecord);
    }
}

// Without a fault asked for, the fault-injecting build is the plain library:
// the cases above fail because of the faults and nothing else.
TEST_F(LibraryFaultTest, WithoutAFaultTheSameFolderOnlyMissesTheBroker) {
    EXPECT_EQ(broadcast(L"", {L"signin", L"--status", L"abc", L"--caller-id", L"xyz"}), 0);
    EXPECT_EQ(lastRecord(), L"WARN Halvex5EventHandler | Failed to send Halvex5 message QXRKSVStatus with error code 3");
}

}  // namespace
