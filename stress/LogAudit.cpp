/*
 * Checks a log's dated backups and then its live file, and adds the results up. Each file is read
 * in blocks, its bytes are paired into UTF-16 units and cut into lines at CR LF, and each line is
 * parsed, counted and handed to the caller's visitor. The place of a file in the returned vector
 * is the index the visitor gets, so the order of backups fixes both. The summary is computed from
 * those per-file results alone, without reading the files again.
 */
#include "LogAudit.h"

#include "FileContents.h"

#include "logformat/BackupName.h"
#include "platform/TextConversion.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <tuple>

namespace stress {
namespace {

constexpr std::size_t kBadSamples = 3;
constexpr std::size_t kSampleChars = 160;
constexpr std::size_t kReadBlockBytes = 1024 * 1024;

// A name without a dot comes back whole, since rfind then gives npos; "a.b.log" gives "a.b".
std::wstring stemOf(const std::wstring& bareName) { return bareName.substr(0, bareName.rfind(L'.')); }

// Reads the file in blocks, so that a log of hundreds of MiB is checked
// within a 32-bit process.
LogFileAudit auditFile(const std::wstring& folder, const std::wstring& name, bool backup, std::size_t index,
                       const RecordVisitor& visit) {
    LogFileAudit audit;
    audit.name = name;
    audit.backup = backup;
    platform::UniqueHandle file(::CreateFileW((folder + name).c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    // A file that cannot be opened keeps hasMark false, so whole() is false and a backup counts as
    // partial.
    if (!file.valid()) {
        return audit;
    }
    // Reused for each line, so the pointer a visitor receives holds good only during that call.
    RecordFields fields;
    auto take = [&](const std::wstring& line) {
        ++audit.lines;
        const bool whole = parseRecordLine(line, fields);
        if (!whole) {
            ++audit.badLines;
            if (audit.badSamples.size() < kBadSamples) {
                audit.badSamples.push_back(line.substr(0, kSampleChars));
            }
        }
        if (visit) {
            visit(index, line, whole ? &fields : nullptr);
        }
    };
    std::vector<unsigned char> block(kReadBlockBytes);
    std::wstring pending;
    unsigned char tail[4] = {};  // the file's last four bytes
    bool firstBlock = true;
    // Kept outside the read loop, because a read may end between the two bytes of a unit.
    bool haveLow = false;
    unsigned char low = 0;
    DWORD read = 0;
    while (::ReadFile(file.get(), block.data(), static_cast<DWORD>(block.size()), &read, nullptr) && read != 0) {
        DWORD i = 0;
        if (firstBlock) {
            firstBlock = false;
            audit.hasMark = read >= 2 && block[0] == 0xFF && block[1] == 0xFE;
            i = audit.hasMark ? 2 : 0;
        }
        // Runs over the mark too and carries on across blocks, so a line end split between two
        // reads is still recognised.
        for (DWORD j = 0; j < read; ++j) {
            std::memmove(tail, tail + 1, 3);
            tail[3] = block[j];
        }
        audit.bytes += read;
        for (; i < read; ++i) {
            if (!haveLow) {
                low = block[i];
                haveLow = true;
                continue;
            }
            haveLow = false;
            const wchar_t c = static_cast<wchar_t>(low | (block[i] << 8));
            // A lone LF or CR stays in the line as text. An empty line leaves just the CR here,
            // and is taken as an empty record.
            if (c == L'\n' && !pending.empty() && pending.back() == L'\r') {
                pending.pop_back();
                take(pending);
                pending.clear();
            } else {
                pending.push_back(c);
            }
        }
    }
    if (!pending.empty()) {
        take(pending);  // a last line without its line end
    }
    // Two bytes are room for the mark alone; six are the mark plus CR LF at two bytes each. An
    // empty file fails both.
    audit.endsWithLineEnd = audit.bytes == 2 ||
                            (audit.bytes >= 6 && tail[0] == 0x0D && tail[1] == 0 && tail[2] == 0x0A && tail[3] == 0);
    return audit;
}

}  // namespace

std::vector<std::wstring> backupNames(const std::wstring& folder, const std::wstring& bareName) {
    const std::wstring stem = stemOf(bareName);
    const std::wstring extension = bareName.substr(stem.size());
    const std::string narrowStem = platform::wideToUtf8(stem);
    // In the order they were made: by second, then by number within it.
    std::vector<std::tuple<trelm::LogTime, unsigned, std::wstring>> dated;
    // The pattern can match other names, so each must also parse as a backup name and carry this
    // stem.
    for (const std::wstring& name : testing_support::filesMatching(folder, stem + L" *" + extension)) {
        trelm::BackupName backup;
        if (trelm::parseBackupName(platform::wideToUtf8(name), backup) && trelm::sameStem(backup.stem, narrowStem)) {
            dated.emplace_back(backup.time, backup.number, name);
        }
    }
    // Numbers compare as integers, so 10 sorts after 2, which sorting by name would not ensure.
    std::sort(dated.begin(), dated.end());
    std::vector<std::wstring> names;
    for (const auto& entry : dated) {
        names.push_back(std::get<2>(entry));
    }
    return names;
}

std::vector<LogFileAudit> auditLogSet(const std::wstring& folder, const std::wstring& bareName,
                                      const RecordVisitor& visit) {
    std::vector<LogFileAudit> files;
    for (const std::wstring& name : backupNames(folder, bareName)) {
        // The size is read before the push, so it equals the index the new entry will have.
        files.push_back(auditFile(folder, name, true, files.size(), visit));
    }
    if (testing_support::fileExists(folder + bareName)) {
        files.push_back(auditFile(folder, bareName, false, files.size(), visit));
    }
    return files;
}

LogSetSummary summarize(const std::vector<LogFileAudit>& files) {
    LogSetSummary summary;
    for (const LogFileAudit& file : files) {
        summary.lines += file.lines;
        summary.badLines += file.badLines;
        // Set once: the text always contains ": ", so it is no longer empty for later files.
        if (summary.firstBadLine.empty() && !file.badSamples.empty()) {
            summary.firstBadLine = file.name + L": " + file.badSamples.front();
        }
        if (file.backup) {
            ++summary.backups;
            summary.largestBackupBytes = std::max(summary.largestBackupBytes, file.bytes);
            if (!file.whole()) {
                ++summary.partialBackups;
            }
        }
    }
    return summary;
}

// The second search starts at the first "eyJ", so ".eyJa" alone is false, while "eyJa.eyJb"
// matches at 0 and then at 4.
bool holdsToken(const std::wstring& text) {
    const std::size_t start = text.find(L"eyJ");
    return start != std::wstring::npos && text.find(L".eyJ", start) != std::wstring::npos;
}

}  // namespace stress
