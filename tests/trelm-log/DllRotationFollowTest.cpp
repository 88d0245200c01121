// --follow through a rotation that the real DLL makes in another process:
// the host tool, started on a log over the size limit, copies it to a dated
// backup and empties it when its logger comes up, then appends its own
// records. Every numbered record written before is shown exactly once.
#include "ChildProcess.h"
#include "PinnedValues.h"
#include "platform/UniqueHandle.h"
#include "ReaderRun.h"
#include "ScopedTempFolder.h"
#include "StandardFixture.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <regex>
#include <thread>

namespace {

using namespace trelm_test;
namespace fs = std::filesystem;

constexpr auto kRotationSizeBytes = static_cast<std::uint64_t>(testing_support::kPinnedLogLimitBytes);
// The writer's records, numbered from 0.
constexpr long kPeerRecords = 20000;

std::string numberedRecord(unsigned number) {
    RecordFields fields;
    fields.time = "12/22/26 10:00:00:000";
    fields.pid = "4242";
    fields.message = "record " + std::to_string(number);
    return utf16le(recordLine(fields)) + std::string(kLineEnd16, 4);
}

// The dated backups of Trelm.log in `folder`.
std::size_t backupsIn(const fs::path& folder) {
    std::size_t backups = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        backups += entry.path().filename().u8string().rfind("Trelm ", 0) == 0 && entry.path().extension() == ".log";
    }
    return backups;
}

// Runs the host tool to its end; it logs through the DLL into the shared
// temporary folder of this test.
void runHostTool(const std::wstring& outputPath) {
    testing_support::ChildProcess tool(L"halvex-broadcast.exe", {L"signout", L"--status", L"abc"}, outputPath);
    ASSERT_TRUE(tool.started());
    EXPECT_EQ(tool.wait(), 0);
}

// Fills the log with numbered records up to `room` bytes below the limit;
// returns how many.
unsigned fillBelowLimit(const fs::path& live, std::uint64_t room) {
    std::string bytes(kMark, 2);
    unsigned written = 0;
    while (bytes.size() < kRotationSizeBytes - room) {
        bytes += numberedRecord(++written);
    }
    writeFile(live, bytes);
    return written;
}

TEST(FollowDllRotation, ShowsEveryRecordOnceThroughARotationByTheDll) {
    testing_support::ScopedTempFolder temp;
    const fs::path folder(temp.path());
    const fs::path live = folder / "Trelm.log";

    // Just under the limit: the follower reads all of it first.
    unsigned written = fillBelowLimit(live, 4096);
    const unsigned beforeFollowing = written;

    TestPlatform platform;
    platform.onPause = [&](unsigned pause) {
        if (pause == 0) {
            // Records the follower has not read yet take the log over the
            // limit; the host tool's DLL then rotates it as it comes up.
            std::string more;
            for (int i = 0; i < 100; ++i) {
                more += numberedRecord(++written);
            }
            appendFile(live, more);
            runHostTool(temp.file(L"tool-1.txt"));
            return true;
        }
        if (pause == 1) {
            runHostTool(temp.file(L"tool-2.txt"));
            return true;
        }
        return false;
    };
    const RunResult followed = runReader({"--raw", "--follow", "--poll-ms", "50", folder.u8string()}, platform);
    EXPECT_EQ(followed.exitCode, 0) << followed.error;
    EXPECT_EQ(followed.error, "");

    // The numbered records, each once and in order, then only the tool's.
    const auto shown = shownRecords(followed.lines());
    std::size_t at = 0;
    for (unsigned number = 1; number <= written; ++number, ++at) {
        ASSERT_LT(at, shown.size());
        ASSERT_EQ(shown[at], std::to_string(number)) << "after " << beforeFollowing << " read at the start";
    }
    ASSERT_GT(shown.size(), at) << "no record of the host tool was shown";
    for (; at < shown.size(); ++at) {
        EXPECT_EQ(shown[at], "?") << followed.lines()[at];
    }

    // The rotation did happen, and reading everything afterwards shows the same.
    EXPECT_GE(backupsIn(folder), 1u);
    std::uint64_t liveSize = fs::file_size(live);
    EXPECT_LT(liveSize, kRotationSizeBytes);
    const RunResult after = runReader({"--raw", folder.u8string()});
    EXPECT_EQ(followed.lines(), after.lines());
}

// What the records show, by their numbers: "record N" of the log made
// before following, "peer #N" of the writer running during it.
std::vector<std::string> numbersShown(const std::vector<std::string>& lines) {
    static const std::regex number("(record|peer) #?(\\d+)");
    std::vector<std::string> shown;
    for (const auto& line : lines) {
        std::smatch match;
        shown.push_back(std::regex_search(line, match, number) ? match[1].str() + match[2].str() : "?");
    }
    return shown;
}

// The same, with the follower polling on its own thread while another
// process writes records and the DLL rotates the log under it.
TEST(FollowDllRotation, ShowsEveryRecordOnceWhileAnotherProcessWritesThroughTheRotation) {
    testing_support::ScopedTempFolder temp;
    const fs::path folder(temp.path());
    const fs::path live = folder / "Trelm.log";
    const unsigned written = fillBelowLimit(live, 64 * 1024);

    const platform::UniqueHandle following(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<bool> stop{false};
    TestPlatform platform;
    unsigned afterStop = 0;
    platform.onPause = [&](unsigned) {
        ::SetEvent(following.get());  // it has read the log as it was and now follows it
        ::Sleep(5);                   // the follower's own pace between looks
        // Two more looks after the writers are done take in their last records.
        return !stop || afterStop++ < 2;
    };
    RunResult followed;
    std::thread follower([&] { followed = runReader({"--raw", "--follow", "--poll-ms", "5", folder.u8string()}, platform); });
    if (::WaitForSingleObject(following.get(), 60000) != WAIT_OBJECT_0) {
        stop = true;
        follower.join();
        FAIL() << "the reader never came to follow the log";
    }

    testing_support::NamedEvent go(L"trelm-log-follow-go-" + std::to_wstring(::GetCurrentProcessId()));
    testing_support::ChildProcess writer(L"log_peer.exe",
                                         {L"write", L"Trelm.log", L"peer", std::to_wstring(kPeerRecords), go.name()});
    ASSERT_TRUE(writer.started());
    go.set();
    // Once the writer has taken the log over the limit, the host tool's DLL
    // rotates it as it comes up, while the writer goes on (unless the
    // writer, which checks the size after each mebibyte of its own, was first).
    std::error_code error;
    bool overTheLimit = false;
    for (int i = 0; i < 30000 && !overTheLimit; ++i) {
        overTheLimit = fs::file_size(live, error) >= kRotationSizeBytes || backupsIn(folder) != 0;
        if (!overTheLimit) {
            ::Sleep(1);
        }
    }
    EXPECT_TRUE(overTheLimit) << "the writer never took the log to the limit";
    runHostTool(temp.file(L"tool-1.txt"));
    runHostTool(temp.file(L"tool-2.txt"));
    EXPECT_EQ(writer.wait(), 0);
    stop = true;
    follower.join();
    EXPECT_EQ(followed.exitCode, 0) << followed.error;

    // Numbers only rise, so nothing is shown twice; every record the writer
    // wrote is shown or counted in the line its writer writes once it drops
    // records (it keeps them while the log is busy, up to a bound), so
    // nothing was missed; and what was followed is exactly what the files
    // hold.
    const auto shown = numbersShown(followed.lines());
    unsigned lastRecord = 0;
    long lastPeer = -1;
    long peers = 0;
    long dropped = 0;
    static const std::regex droppedLine("The log file was busy: (\\d+) records of this process were dropped\\.");
    for (const auto& line : followed.lines()) {
        std::smatch match;
        if (std::regex_search(line, match, droppedLine)) {
            dropped += std::stol(match[1].str());
        }
    }
    for (const auto& item : shown) {
        if (item.rfind("record", 0) == 0) {
            const unsigned n = static_cast<unsigned>(std::stoul(item.substr(6)));
            EXPECT_EQ(n, lastRecord + 1);
            lastRecord = n;
        } else if (item.rfind("peer", 0) == 0) {
            const long n = std::stol(item.substr(4));
            EXPECT_GT(n, lastPeer);
            lastPeer = n;
            ++peers;
        }
    }
    EXPECT_EQ(lastRecord, written);
    EXPECT_EQ(peers + dropped, kPeerRecords);
    EXPECT_EQ(lastPeer, kPeerRecords - 1);
    const RunResult after = runReader({"--raw", folder.u8string()});
    EXPECT_EQ(followed.lines(), after.lines());
    EXPECT_GE(backupsIn(folder), 1u);
}

}  // namespace
