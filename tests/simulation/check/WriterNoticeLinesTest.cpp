// The ledger's count of records a host's call returned that never reached
// the log: each must be counted in a notice of that host's, written to the
// log, that says why.
#include "check/Ledger.h"
#include "check/WriterNoticeLines.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/RecordFormatter.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Encodes the lines as a log file holds them: the mark FF FE, then each character low byte first,
// with CR LF behind each line. An 'h' (0x0068) becomes 68 00.
std::vector<unsigned char> bytesOf(const std::vector<std::wstring>& lines) {
    std::vector<unsigned char> bytes{0xFF, 0xFE};
    for (const std::wstring& line : lines) {
        for (wchar_t c : line + L"\r\n") {
            bytes.push_back(static_cast<unsigned char>(c & 0xFF));
            bytes.push_back(static_cast<unsigned char>(c >> 8));
        }
    }
    return bytes;
}

// A notice as the host's writer composes it.
std::wstring notice(const std::string& host, const wchar_t* format, unsigned long first, unsigned long second) {
    // Both numbers are passed whatever the format takes; one that takes a single number ignores
    // the second.
    wchar_t message[200];
    std::swprintf(message, 200, format, first, second);
    yarv::targets::RecordFormatter formatter(sim::kHostFieldSeparator);
    yarv::targets::RecordFields fields;
    fields.timeMs = 1799056800000ULL;
    fields.level = 3;
    fields.context1 = L"4104";
    const std::wstring channel = sim::noticeChannelOf(host);
    fields.context2 = channel.c_str();
    std::wstring line;
    formatter.appendLine(fields, message, line);
    // Cuts the two characters of the line end, because bytesOf puts its own behind each line.
    return line.substr(0, line.size() - 2);
}

struct UnsaidCase {
    const char* name;
    std::vector<std::wstring> notices;
    bool killed;
    bool findsUnsaid;
};

TEST(WriterNoticeLines, RecordsThatNeverReachedTheLogMustBeSaidByTheirHost) {
    using yarv::targets::kDiskFullRecordsFormat;
    using yarv::targets::kDroppedRecordsFormat;
    using yarv::targets::kMutexRecoveredFormat;
    // Each case returns records 1 to 3 and writes record 1, so two are left for h1 to account for.
    // A notice of 2 covers them, a notice of 1 does not, and h2's count does not serve h1.
    const std::vector<UnsaidCase> cases = {
        {"nothing said", {}, false, true},
        {"said busy", {notice("h1", kDroppedRecordsFormat, 2, 0)}, false, false},
        {"said in two", {notice("h1", kDiskFullRecordsFormat, 1, 0), notice("h1", kMutexRecoveredFormat, 3, 1)},
         false, false},
        {"said too few", {notice("h1", kDroppedRecordsFormat, 1, 0)}, false, true},
        {"said by another host", {notice("h2", kDroppedRecordsFormat, 2, 0)}, false, true},
        {"the host was killed", {}, true, false},
    };
    for (const UnsaidCase& c : cases) {
        sim::Ledger ledger;
        const sim::Ledger::RecordId kept{"h1.0", 1};
        for (std::uint64_t n = 1; n <= 3; ++n) {
            ledger.returned(sim::Ledger::RecordId{"h1.0", n});
        }
        if (c.killed) {
            ledger.killed("h1");
        }
        std::vector<std::wstring> lines = c.notices;
        lines.push_back(sim::Ledger::lineOf(kept, 100));
        // The same bytes serve as the write and as the file, so record 1 is both written and
        // found, and nothing but the unsaid records is left to report.
        ledger.wroteToLog(bytesOf(lines));
        const auto findings = ledger.check({{L"C:\\Temp\\Trelm.log", bytesOf(lines)}});
        bool unsaid = false;
        for (const auto& finding : findings) {
            // Searching backwards from position 0 can match only at the start, so this asks
            // whether the finding begins with "unsaid". A finding of another kind fails the case.
            unsaid = unsaid || finding.what.rfind("unsaid", 0) == 0;
            EXPECT_EQ(finding.what.rfind("unsaid", 0), 0u) << c.name << ": " << finding.what;
        }
        EXPECT_EQ(unsaid, c.findsUnsaid) << c.name;
    }
}

}  // namespace
