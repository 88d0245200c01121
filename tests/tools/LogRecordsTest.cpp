// The records the host tool shows: only those of its own process, appended
// after the point it noted, decoded whole.
#include "FileContents.h"
#include "LogRecords.h"
#include "Utf16Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// The process id is the third field between the bars and the message the last one, so a bar inside
// the message comes after all the real fields.
std::wstring record(const wchar_t* processId, const wchar_t* message) {
    return std::wstring(L"01/21/21 13:45:07:123 | [INFO] | ") + processId + L" | QEL | chan |  |  |  | 904 | " + message;
}

Bytes logOf(const std::vector<std::wstring>& records) {
    std::vector<std::string> lines;
    for (const auto& r : records) {
        lines.push_back(testing_support::toUtf8(r));
    }
    const std::string bytes = testing_support::utf16Log(lines);
    return Bytes(bytes.begin(), bytes.end());
}

TEST(LogRecords, OnlyRecordsOfTheProcessAfterTheMarkAreShown) {
    const std::wstring before = record(L"812", L"before");
    // The ids 8120 and 81 catch a comparison by prefix or substring. The record of process 7 has
    // "| 812 |" in its message, which catches a search of the whole line instead of the one field.
    const Bytes log = logOf({before, record(L"812", L"mine"), record(L"8120", L"other"), record(L"81", L"other"),
                             record(L"7", L"| 812 | in the message"), record(L"812", L"caf\u00E9 \U0001F600")});
    // The size of a log with the first record alone is the offset where the second begins, given
    // that utf16Log encodes a record alike whatever follows it.
    const std::size_t mark = logOf({before}).size();
    EXPECT_EQ(halvex_tool::recordsOfProcess(log, mark, 812),
              (std::vector<std::wstring>{record(L"812", L"mine"), record(L"812", L"caf\u00E9 \U0001F600")}));
}

TEST(LogRecords, ALogEmptiedMeanwhileIsReadFromItsStart) {
    const Bytes log = logOf({record(L"5", L"after rotation")});
    // A mark beyond the end can only mean that the log has shrunk since it was noted, so the mark
    // is dropped and everything is read.
    EXPECT_EQ(halvex_tool::recordsOfProcess(log, log.size() + 100, 5),
              (std::vector<std::wstring>{record(L"5", L"after rotation")}));
    EXPECT_EQ(halvex_tool::recordsOfProcess(log, 0, 5), (std::vector<std::wstring>{record(L"5", L"after rotation")}));
}

TEST(LogRecords, NothingAppendedOrNoLogGivesNoRecords) {
    const Bytes log = logOf({record(L"5", L"old")});
    // A mark exactly at the end is still valid: the old record stays hidden, unlike with a mark
    // past the end.
    EXPECT_TRUE(halvex_tool::recordsOfProcess(log, log.size(), 5).empty());
    EXPECT_TRUE(halvex_tool::recordsOfProcess(Bytes(), 0, 5).empty());
    EXPECT_TRUE(halvex_tool::recordsOfProcess(logOf({L"no fields at all"}), 0, 5).empty());
}

}  // namespace
