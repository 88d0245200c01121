#pragma once

#include "RecordLine.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace stress {

using testing_support::parseRecordLine;
using testing_support::RecordFields;

// One file of the log: the live log or one of its dated backups.
struct LogFileAudit {
    std::wstring name;
    bool backup = false;
    long long bytes = 0;
    bool hasMark = false;
    bool endsWithLineEnd = false;  // or holds nothing after its mark
    std::size_t lines = 0;
    std::size_t badLines = 0;
    std::vector<std::wstring> badSamples;  // the first few, shortened

    // A backup is whole when it starts with the mark and holds whole records only.
    bool whole() const { return hasMark && endsWithLineEnd && badLines == 0; }
};

// The dated backups of `bareName` in `folder` (oldest first), then the live
// log. Every line is handed to `visit` in that order, with its fields when
// it parses (null otherwise).
using RecordVisitor = std::function<void(std::size_t fileIndex, const std::wstring& line, const RecordFields* fields)>;
std::vector<LogFileAudit> auditLogSet(const std::wstring& folder, const std::wstring& bareName,
                                      const RecordVisitor& visit = RecordVisitor());

// Names of the dated backups of `bareName` in `folder`, oldest first.
std::vector<std::wstring> backupNames(const std::wstring& folder, const std::wstring& bareName);

// What one audit adds up to, for the report.
struct LogSetSummary {
    std::size_t backups = 0;
    std::size_t partialBackups = 0;
    std::size_t lines = 0;
    std::size_t badLines = 0;
    long long largestBackupBytes = 0;
    std::wstring firstBadLine;
};
LogSetSummary summarize(const std::vector<LogFileAudit>& files);

// True when a message holds what the token guard must never let through:
// "eyJ" and, from there on, ".eyJ".
bool holdsToken(const std::wstring& text);

}  // namespace stress
