/*
 * Builds the shared log folder and turns reader output back into short record lists that tests can
 * compare. One static table holds the files and their lines; writeStandardFixture encodes it to
 * disk, and standardFixtureLines joins the same lines in date order, so files and expectations
 * cannot drift apart. shownRecords reduces output lines to record numbers and joined makes one
 * string of them, such as "1,2,X". The table is addressed by position, so its order and the index
 * list in standardFixtureLines have to change together.
 */
#include "StandardFixture.h"

#include <regex>

namespace trelm_test {
namespace {

RecordFields rec(const char* time, const char* level, const char* pid, const char* tid, const char* channel,
                 const char* component, const std::string& message) {
    RecordFields f;
    f.time = time;
    f.level = level;
    f.pid = pid;
    f.tid = tid;
    f.channel = channel;
    f.component = component;
    f.message = message;
    return f;
}

constexpr char kEntry[] = "halvexEventDispatcher";
constexpr char kSender[] = "Halvex5EventHandler";

struct FixtureFile {
    const char* name;
    std::vector<std::string> lines;
    bool tornLast;
};

// The backups are listed out of date order. Tests elsewhere depend on the counts, levels, times
// and process ids in these records, so a changed or added record changes the expected summary too.
const std::vector<FixtureFile>& fixtureFiles() {
    static const std::vector<FixtureFile> files = {
        {"Trelm 10-2-2021 08-00-00.log",
         {recordLine(rec("10/02/21 07:59:00:000", "WARN", "200", "2", kSender, "", "record 3 broker busy")),
          recordLine(rec("10/02/21 07:59:30:500", "ERROR", "200", "3", kSender, "sender", "record 4 not installed"))},
         false},
        {"Trelm 9-30-2021 23-59-59.log",
         {recordLine(rec("09/30/21 23:50:00:000", "INFO", "100", "1", kEntry, "", "record 1")),
          recordLine(rec("09/30/21 23:55:00:000", "DEBUG", "100", "1", kEntry, "", "record 2"))},
         false},
        {"Trelm 10-10-2021 07-00-00.log",
         {recordLine(rec("10/10/21 06:59:00:000", "TRACE", "300", "4", kEntry, "", "record 5 payload <x a=\"1\"/>"))},
         false},
        {"Trelm.log.rotating",
         {recordLine(rec("10/10/21 06:59:30:000", "INFO", "300", "4", kEntry, "", "record 0 half copied"))},
         false},
        {"Trelm.log",
         {recordLine(rec("10/10/21 07:00:01:000", "INFO", "300", "4", kEntry, "",
                         "record 6 \xC3\xBCn\xC3\xAF\x63\xC3\xB8\x64\xC3\xA9 \xF0\x9F\x98\x80")),
          kForeignLine,
          recordLine(rec("10/10/21 07:01:00:000", "FATAL", "100", "5", kEntry, kSender,
                         "record 7 \"quoted\" \\r\\n escaped \\ back")),
          recordLine(rec("10/10/21 07:02:00:000", "INFO", "400", "6", kEntry, "", "record 8 tab\there")),
          recordLine(rec("10/10/21 07:03:00:000", "ERROR", "400", "6", kEntry, "", "record 9 torn"))},
         true},
    };
    return files;
}

}  // namespace

void writeStandardFixture(const std::filesystem::path& folder) {
    for (const auto& file : fixtureFiles()) {
        std::string bytes = logBytes(file.lines);
        // Four bytes are two UTF-16 code units, the line end of the last line. The record's text
        // stays whole.
        if (file.tornLast) {
            bytes.resize(bytes.size() - 4);
        }
        writeFile(folder / file.name, bytes);
    }
}

const std::vector<std::string>& standardFixtureLines() {
    static const std::vector<std::string> lines = [] {
        const auto& files = fixtureFiles();
        std::vector<std::string> all;
        // Positions 1, 0, 2 and 4 are the backups of 9-30, 10-2 and 10-10 and then the live log.
        // Position 3 is the temporary copy and is left out. The first line of the live log lands
        // at index 5, behind 2 + 2 + 1 backup lines.
        for (std::size_t index : {1u, 0u, 2u, 4u}) {
            all.insert(all.end(), files[index].lines.begin(), files[index].lines.end());
        }
        return all;
    }();
    return lines;
}

std::vector<std::string> shownRecords(const std::vector<std::string>& outputLines) {
    // Static, so that the pattern is compiled once and not on each call.
    static const std::regex number("record (\\d+)");
    std::vector<std::string> shown;
    for (const auto& line : outputLines) {
        std::smatch match;
        // The foreign line also contains the word "record", but a letter follows the space, so the
        // pattern does not match it and it reaches the next branch.
        if (std::regex_search(line, match, number)) {
            shown.push_back(match[1]);
        } else if (line.find(kForeignLine) != std::string::npos) {
            shown.push_back("X");
        } else {
            shown.push_back("?");
        }
    }
    return shown;
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) {
        // The comma depends on the text so far, not on the position: an empty first item adds
        // nothing, and {"", "a"} gives "a".
        text += (text.empty() ? "" : ",") + item;
    }
    return text;
}

}  // namespace trelm_test
