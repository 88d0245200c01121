// A case of several machines: which process wrote a record is the record's
// own, whatever the filter and the view; the machines are one timeline,
// each record named with its machine; a pending backup's records are read
// once; backups stand in the order of their records.
#include "CaseFixture.h"
#include "ReaderRun.h"
#include "StandardFixture.h"

#include "ReaderConstants.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

namespace {

using namespace trelm_test;

std::string lineWith(const std::vector<std::string>& lines, const std::string& text) {
    for (const auto& line : lines) {
        if (line.find(text) != std::string::npos) {
            return line;
        }
    }
    return std::string();
}

class ThreeMachines : public ::testing::Test {
protected:
    void SetUp() override { writeThreeMachineCase(folder.path()); }
    std::string caseFolder() const { return (folder / "case").u8string(); }
    // The id --top gives the broker's error.
    std::string brokerKind() {
        const RunResult top = runReader({"--top", "20", "--json", caseFolder()});
        const std::string line = lineWith(top.lines(), "OrmikIPCBroker");
        const std::size_t at = line.find("\"kind\":\"");
        return at == std::string::npos ? std::string() : line.substr(at + 8, 8);
    }
    TempFolder folder;
};

// The second process under PC-2's pid 2412 is instance 2 in every view and
// under every filter, as it is unfiltered: numbered from all records.
TEST_F(ThreeMachines, AnInstanceIsTheRecordsOwnWhateverTheFilter) {
    const std::vector<std::vector<std::string>> filters = {
        {},
        {"--level", "ERROR"},
        {"--grep", "record 13"},
        {"--since", "12/22/26 09:00:12"},
        {"--pid", "2412"},
        {"--channel", "halvexEventDispatcher"},
        {"--kind", brokerKind()},
    };
    for (const auto& filter : filters) {
        std::vector<std::string> arguments = filter;
        arguments.push_back(caseFolder());
        const std::string shownFilter = filter.empty() ? "(none)" : filter[0] + " " + filter[1];

        std::vector<std::string> json = arguments;
        json.insert(json.begin(), "--json");
        const RunResult records = runReader(json);
        ASSERT_EQ(records.exitCode, 0) << records.error;
        EXPECT_NE(lineWith(records.lines(), "record 13").find(R"("instance":2,"machine":"PC-2")"), std::string::npos)
            << shownFilter << "\n" << records.out;
        const std::string seventh = lineWith(records.lines(), "record 7\"");
        if (!seventh.empty()) {
            EXPECT_NE(seventh.find(R"("instance":1,"machine":"PC-2")"), std::string::npos) << shownFilter;
        }

        const RunResult text = runReader(arguments);
        const std::string line = lineWith(text.lines(), "record 13 ");
        EXPECT_EQ(line.rfind("PC-2 ", 0), 0u) << shownFilter << ": " << line;
        EXPECT_NE(line.find(" 2412#2 "), std::string::npos) << shownFilter << ": " << line;

        std::vector<std::string> stats = arguments;
        stats.insert(stats.begin(), "--stats");
        const RunResult counts = runReader(stats);
        EXPECT_NE(lineWith(counts.lines(), "  PC-2 2412#2"), "") << shownFilter << "\n" << counts.out;
        EXPECT_NE(counts.out.find("  PC-2/2412#2 "), std::string::npos) << shownFilter << "\n" << counts.out;

        std::vector<std::string> page = arguments;
        page.insert(page.begin(), {"--html", "-"});
        const RunResult html = runReader(page);
        EXPECT_NE(html.out.find(R"("pid":"2412","instance":2,"group":"PC-2")"), std::string::npos) << shownFilter;
    }
}

TEST_F(ThreeMachines, AreOneTimelineWithTheirMachinesNamed) {
    const RunResult all = runReader({caseFolder()});
    ASSERT_EQ(all.exitCode, 0) << all.error;
    EXPECT_EQ(joined(shownRecords(all.lines())), "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20");
    // A machine column, as wide as its widest name.
    EXPECT_EQ(all.lines()[0].rfind("PC-1 12/22/26 09:00:01:000 INFO ", 0), 0u) << all.lines()[0];
    EXPECT_EQ(all.lines()[1].rfind("PC-2 12/22/26 09:00:02:000 INFO ", 0), 0u) << all.lines()[1];

    // The newest problems across the machines, not the last folder's.
    const RunResult newest = runReader({"-n", "4", "--level", "WARN", caseFolder()});
    EXPECT_EQ(joined(shownRecords(newest.lines())), "10,13,16,19") << newest.out;
    const RunResult json = runReader({"--json", "-n", "2", caseFolder()});
    EXPECT_EQ(joined(shownRecords(json.lines())), "19,20");
    EXPECT_NE(json.lines()[1].find(R"("machine":"PC-3","file":"PC-3/Trelm.log")"), std::string::npos) << json.out;

    // One pid on two machines is two processes.
    const RunResult stats = runReader({"--stats", caseFolder()});
    EXPECT_NE(stats.out.find("             6  PC-3 32\n"), std::string::npos) << stats.out;
    EXPECT_NE(stats.out.find("             3  PC-1 32\n"), std::string::npos) << stats.out;

    // The page lists each file once with all its records, however often
    // the timeline went back and forth between the machines.
    const RunResult page = runReader({"--html", "-", caseFolder()});
    EXPECT_NE(page.out.find(R"({"name":"PC-1/Trelm.log","records":5,)"), std::string::npos);
    EXPECT_EQ(page.out.find(R"("name":"PC-1/Trelm.log")"), page.out.rfind(R"("name":"PC-1/Trelm.log")"));

    // A clock known to be off moves its machine's records in the timeline.
    const RunResult shifted = runReader({"--shift", "PC-3=-10s", "--grep", "record 20", "--grep", "record 11",
                                         "--grep", "record 12", caseFolder()});
    EXPECT_EQ(joined(shownRecords(shifted.lines())), "20,11,12") << shifted.out;
}

TEST_F(ThreeMachines, StatsAndTopPerMachineOnRequest) {
    const RunResult stats = runReader({"--stats", "--by", "machine", caseFolder()});
    ASSERT_EQ(stats.exitCode, 0) << stats.error;
    const auto lines = stats.lines();
    const std::vector<std::string> expected = {"machine PC-1", "records           7", "machine PC-2",
                                               "records           7", "machine PC-3", "records           6"};
    std::size_t at = 0;
    for (const auto& line : lines) {
        if (at < expected.size() && line == expected[at]) {
            ++at;
        }
    }
    EXPECT_EQ(at, expected.size()) << stats.out;

    const RunResult top = runReader({"--top", "3", "--by", "machine", "--level", "WARN", caseFolder()});
    ASSERT_EQ(top.exitCode, 0) << top.error;
    const std::string pc2 = top.out.substr(top.out.find("machine PC-2"));
    // PC-2's broker errors: two, of two processes (the two instances of 2412).
    EXPECT_NE(pc2.find("           2  ERROR        12/22/26 09:00:07:000  12/22/26 09:00:13:000  2 "),
              std::string::npos)
        << top.out;
    const RunResult kinds = runReader({"--top", "1", "--json", "--level", "ERROR", caseFolder()});
    for (const char* process : {"\"PC-1/32\"", "\"PC-1/48\"", "\"PC-2/2412\"", "\"PC-2/2412#2\""}) {
        EXPECT_NE(kinds.out.find(process), std::string::npos) << process << "\n" << kinds.out;
    }
    EXPECT_EQ(runReader({"--by", "pid", caseFolder()}).exitCode, trelm::kExitUsage);
}

TEST_F(ThreeMachines, StandardInputIsReadAsALog) {
    std::istringstream input(readFile(folder / "case" / "PC-1" / "Trelm.log"));
    std::streambuf* const saved = std::cin.rdbuf(input.rdbuf());
    const RunResult result = runReader({"--json", "-"});
    std::cin.rdbuf(saved);
    ASSERT_EQ(result.exitCode, 0) << result.error;
    EXPECT_EQ(joined(shownRecords(result.lines())), "9,11,15,18,19");
    EXPECT_NE(result.lines()[0].find(R"("machine":"-","file":"-")"), std::string::npos) << result.out;
}

// Machines whose logs take many reads and blocks, one ending right at a
// block's end and both with a last line without its line end: merged whole,
// every record once and in time order, the last lines too.
TEST(MergedTimeline, LogsOfManyBlocksAreReadWhole) {
    TempFolder folder;
    const auto writeMachine = [&](const std::string& machine, int firstMs, std::size_t bytes, int& records) {
        std::string log(kMark, testing_support::kUtf16MarkBytes);
        int ms = firstMs;
        for (;;) {
            char time[32];
            std::snprintf(time, sizeof time, "12/22/26 09:%02d:%02d:%03d", ms / 60000, ms / 1000 % 60, ms % 1000);
            RecordFields fields;
            fields.time = time;
            fields.message = "record " + std::to_string(ms);
            const std::string line = recordLine(fields);
            const std::size_t room = bytes - log.size();
            if (room < 2 * (line.size() + 2) + 2 * line.size() + 400) {
                // The last record, without its line end, padded to end at `bytes`.
                fields.message += std::string((room - 2 * line.size()) / 2, '.');
                log += utf16le(recordLine(fields));
                ++records;
                break;
            }
            log += utf16le(line) + std::string(kLineEnd16, testing_support::kUtf16LineEndBytes);
            ++records;
            ms += 2;
        }
        ASSERT_EQ(log.size(), bytes);
        std::filesystem::create_directories(folder / machine);
        writeFile(folder / machine / "Trelm.log", log);
    };
    int records = 0;
    writeMachine("PC-A", 0, 9 * trelm::kMergedBlockBytes, records);
    writeMachine("PC-B", 1, trelm::kReadBlockBytes + trelm::kMergedBlockBytes / 2 + 2, records);

    for (const char* form : {"--raw", "--json"}) {
        const RunResult merged = runReader({form, folder.text()});
        ASSERT_EQ(merged.exitCode, 0) << merged.error;
        const std::vector<std::string> shown = shownRecords(merged.lines());
        ASSERT_EQ(static_cast<int>(shown.size()), records) << form;
        // Each record's number is its millisecond: rising, one machine's
        // between the other's, each once.
        int before = -1;
        for (const auto& number : shown) {
            ASSERT_NE(number, "?") << form;
            EXPECT_GT(std::stoi(number), before) << form;
            before = std::stoi(number);
        }
    }
}

// Records of a backup that is still the start of the live log (a slice,
// or a log that could not be emptied) are shown once, in every form.
TEST(PendingBackup, ItsRecordsAreShownOnce) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 200; ++i) {
        RecordFields fields;
        char time[32];
        std::snprintf(time, sizeof time, "12/22/26 09:%02d:%02d:000", i / 60, i % 60);
        fields.time = time;
        fields.message = "a message long enough to make the log a few pages long record " + std::to_string(i);
        lines.push_back(recordLine(fields));
    }
    const std::string log = logBytes(lines);
    const std::size_t lineEnd = log.find(utf16le(" 150") + std::string(kLineEnd16, 4));
    ASSERT_NE(lineEnd, std::string::npos);
    struct Case {
        const char* name;
        std::size_t backupBytes;
    };
    const std::vector<Case> cases = {
        {"the whole log copied", log.size()},
        {"a slice ending at a line end", lineEnd + 8 + 4},
        {"a slice ending inside a record", lineEnd + 40},
        {"a slice ending inside a character", lineEnd + 41},
    };
    std::string all;
    for (int i = 1; i <= 200; ++i) {
        all += (all.empty() ? "" : ",") + std::to_string(i);
    }
    for (const auto& c : cases) {
        TempFolder folder;
        writeFile(folder / "Trelm 12-22-2026 09-03-20.log", log.substr(0, c.backupBytes));
        writeFile(folder / "Trelm.log", log);
        for (const char* form : {"--raw", "--json", "--color=never"}) {
            const RunResult result = runReader({form, folder.text()});
            EXPECT_EQ(result.exitCode, 0) << c.name << " " << form << ": " << result.error;
            EXPECT_EQ(joined(shownRecords(result.lines())), all) << c.name << " " << form;
        }
        // A follower reads the live log from its start: the backup's records among them.
        TestPlatform platform;
        const RunResult followed = runReader({"--raw", "--follow", folder.text()}, platform);
        EXPECT_EQ(joined(shownRecords(followed.lines())), all) << c.name << " --follow";
        const RunResult stats = runReader({"--stats", folder.text()});
        EXPECT_NE(stats.out.find("records           200\n"), std::string::npos) << c.name << "\n" << stats.out;
        // The page's table: a row a record.
        const RunResult page = runReader({"--html", "-", folder.text()});
        const std::size_t rowsStart = page.out.find("id=\"trelm-rows\">[\n");
        const std::size_t rowsEnd = page.out.find("\n]</script>", rowsStart);
        ASSERT_NE(rowsEnd, std::string::npos) << c.name;
        EXPECT_EQ(linesOf(page.out.substr(rowsStart, rowsEnd - rowsStart)).size(), 201u) << c.name;  // and the opening
        EXPECT_NE(stats.out.find("not records       0\n"), std::string::npos) << c.name << "\n" << stats.out;
    }
    // Backups the DLL made after a pending one, each behind a mark of its
    // own and holding what follows: pending too, each record once.
    {
        const std::size_t first = log.find(utf16le(" 100") + std::string(kLineEnd16, 4)) + 8 + 4;
        TempFolder chain;
        writeFile(chain / "Trelm 12-22-2026 09-03-20.log", log.substr(0, first));
        writeFile(chain / "Trelm 12-22-2026 09-03-21.log", "\xFF\xFE" + log.substr(first, lineEnd + 12 - first));
        writeFile(chain / "Trelm.log", log);
        for (const char* form : {"--raw", "--json"}) {
            const RunResult result = runReader({form, chain.text()});
            EXPECT_EQ(joined(shownRecords(result.lines())), all) << "a chain of two " << form;
        }
    }
    // A backup the log no longer begins with is a backup of its own.
    TempFolder emptied;
    writeFile(emptied / "Trelm 12-22-2026 09-03-20.log", log.substr(0, lineEnd + 12));
    writeFile(emptied / "Trelm.log", logBytes({lines[150]}));
    EXPECT_EQ(joined(shownRecords(runReader({"--raw", emptied.text()}).lines())).substr(0, 9), "1,2,3,4,5");
    EXPECT_EQ(shownRecords(runReader({"--raw", emptied.text()}).lines()).size(), 151u);
}

// After the zone was set back an hour, a newer backup's name is earlier
// than an older one's: its records say where it stands.
TEST(BackupOrder, ByTheirRecordsWhenTheClockOrZoneMoved) {
    TempFolder folder;
    const auto at = [](const char* time, int number) { return numberedRecord(time, number); };
    // Rotated at 10:00; then the zone went back an hour at 10:05, and the
    // next rotation came at what was then 09:30.
    writeFile(folder / "Trelm 12-22-2026 10-00-00.log",
              logBytes({at("12/22/26 09:10:00:000", 1), at("12/22/26 09:59:59:000", 2)}));
    writeFile(folder / "Trelm 12-22-2026 09-30-00.log",
              logBytes({at("12/22/26 10:00:01:000", 3), at("12/22/26 10:04:59:000", 4), at("12/22/26 09:05:00:000", 5),
                        at("12/22/26 09:29:59:000", 6)}));
    writeFile(folder / "Trelm.log", logBytes({at("12/22/26 09:30:01:000", 7)}));
    const RunResult result = runReader({"--raw", folder.text()});
    EXPECT_EQ(joined(shownRecords(result.lines())), "1,2,3,4,5,6,7");
}

}  // namespace
