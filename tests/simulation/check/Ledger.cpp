#include "check/Ledger.h"

#include "platform/TextConversion.h"

#include <algorithm>
#include <sstream>

namespace sim {

namespace {

constexpr wchar_t kRecordPrefix[] = L"rec ";
constexpr wchar_t kUserPrefix[] = L"user edit ";
constexpr wchar_t kNoticePrefix[] = L"notice ";
constexpr std::size_t kMaxFindings = 12;

// Splits UTF-16LE bytes into lines at CR LF; the last piece is a line only
// when it ends with one. An odd byte at the end is a torn line.
std::vector<std::wstring> linesOf(const std::vector<unsigned char>& bytes, bool& torn) {
    std::vector<std::wstring> lines;
    std::size_t start = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE ? 2 : 0;
    std::wstring line;
    torn = false;
    for (std::size_t at = start; at + 1 < bytes.size(); at += 2) {
        const wchar_t c = static_cast<wchar_t>(bytes[at] | (bytes[at + 1] << 8));
        if (c == L'\n' && !line.empty() && line.back() == L'\r') {
            line.pop_back();
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    if (!line.empty() || (bytes.size() - start) % 2 != 0) {
        torn = true;
        lines.push_back(line);
    }
    return lines;
}

bool parseRecord(const std::wstring& line, Ledger::RecordId& id) {
    if (line.rfind(kRecordPrefix, 0) != 0) {
        return false;
    }
    const std::size_t hash = line.find(L" #", 4);
    if (hash == std::wstring::npos) {
        return false;
    }
    id.writer = platform::wideToUtf8(line.substr(4, hash - 4));
    std::size_t at = hash + 2;
    id.number = 0;
    bool any = false;
    while (at < line.size() && line[at] >= L'0' && line[at] <= L'9') {
        id.number = id.number * 10 + static_cast<std::uint64_t>(line[at] - L'0');
        ++at;
        any = true;
    }
    return any && Ledger::lineOf(id, line.size()) == line;
}

}  // namespace

std::wstring Ledger::lineOf(const RecordId& id, std::size_t chars) {
    std::wstring line = kRecordPrefix;
    line += platform::utf8ToWide(id.writer);
    line += L" #" + std::to_wstring(id.number) + L" ";
    // The padding tells the record by its every character.
    for (std::size_t i = 0; line.size() < chars; ++i) {
        line.push_back(static_cast<wchar_t>(L'a' + (id.number * 7 + i) % 26));
    }
    return line;
}

std::wstring Ledger::userLine(std::uint64_t number) { return kUserPrefix + std::to_wstring(number); }

std::vector<Ledger::RecordId> Ledger::recordsIn(const std::vector<unsigned char>& bytes) {
    bool torn = false;
    std::vector<RecordId> ids;
    for (const std::wstring& line : linesOf(bytes, torn)) {
        RecordId id;
        if (parseRecord(line, id)) {
            ids.push_back(id);
        }
    }
    return ids;
}

std::vector<Ledger::Finding> Ledger::check(
    const std::vector<std::pair<std::wstring, std::vector<unsigned char>>>& files) const {
    std::vector<Finding> findings;
    auto say = [&findings](const std::string& what) {
        if (findings.size() < kMaxFindings) {
            findings.push_back(Finding{what});
        }
    };
    // A backup that the live log still begins with (the log could not be
    // emptied yet) holds the same records as that part of the log: they
    // count once, as every reader shows them once.
    const std::wstring log = L"\\Trelm.log";
    std::size_t pendingBytes = 0;
    const std::vector<unsigned char>* logBytes = nullptr;
    const std::vector<unsigned char>* pending = nullptr;
    for (const auto& [path, bytes] : files) {
        if (path.size() >= log.size() && path.compare(path.size() - log.size(), log.size(), log) == 0) {
            logBytes = &bytes;
        }
    }
    if (logBytes != nullptr) {
        for (const auto& [path, bytes] : files) {
            if (&bytes != logBytes && !isUserCopy(path) && bytes.size() > pendingBytes &&
                bytes.size() <= logBytes->size() && std::equal(bytes.begin(), bytes.end(), logBytes->begin())) {
                pendingBytes = bytes.size();
                pending = &bytes;
            }
        }
    }
    // The log is counted from the start of the line the pending part ends in.
    std::size_t logFrom = pendingBytes;
    while (logFrom >= 4 && !((*logBytes)[logFrom - 4] == '\r' && (*logBytes)[logFrom - 3] == 0 &&
                             (*logBytes)[logFrom - 2] == '\n' && (*logBytes)[logFrom - 1] == 0)) {
        logFrom -= 2;
    }
    std::map<RecordId, std::vector<std::string>> seen;
    for (const auto& [path, bytes] : files) {
        if (isUserCopy(path)) {
            continue;
        }
        const std::string name = platform::wideToUtf8(path);
        bool torn = false;
        std::map<std::string, std::uint64_t> lastOfWriter;
        std::size_t lineNumber = 0;
        std::vector<unsigned char> rest;
        if (&bytes == logBytes && logFrom != 0) {
            rest.assign(bytes.begin() + static_cast<std::ptrdiff_t>(logFrom), bytes.end());
        }
        const std::vector<unsigned char>& counted = &bytes == logBytes && logFrom != 0 ? rest : bytes;
        const std::vector<std::wstring> lines = linesOf(counted, torn);
        for (const std::wstring& line : lines) {
            ++lineNumber;
            // The pending backup's last line goes on in the log, where it is counted.
            if (&bytes == pending && torn && lineNumber == lines.size()) {
                continue;
            }
            RecordId id;
            if (parseRecord(line, id)) {
                seen[id].push_back(name);
                const auto last = lastOfWriter.find(id.writer);
                if (last != lastOfWriter.end() && last->second >= id.number) {
                    say("out of order in " + name + ": " + id.writer + " #" + std::to_string(id.number) +
                        " after #" + std::to_string(last->second));
                }
                lastOfWriter[id.writer] = id.number;
            } else if (line.rfind(kUserPrefix, 0) != 0 && line.rfind(kNoticePrefix, 0) != 0 &&
                       line.find(L"The log") == std::wstring::npos) {
                std::string start = platform::wideToUtf8(line.substr(0, 40));
                say("a line that is no record in " + name + " (line " + std::to_string(lineNumber) + ", " +
                    std::to_string(line.size()) + " chars): \"" + start + "\"");
            }
        }
    }
    std::size_t lost = 0;
    std::size_t doubled = 0;
    for (const RecordId& id : written_) {
        const auto found = seen.find(id);
        const std::size_t times = found == seen.end() ? 0 : found->second.size();
        if (times == 0 && tampered_.count(id) == 0) {
            if (++lost <= 3) {
                say("lost: " + id.writer + " #" + std::to_string(id.number));
            }
        } else if (times > 1) {
            if (++doubled <= 3) {
                std::string where;
                for (const std::string& file : found->second) {
                    where += " [" + file + "]";
                }
                say("doubled: " + id.writer + " #" + std::to_string(id.number) + " in" + where);
            }
        }
    }
    if (lost > 3 || doubled > 3) {
        say("in all " + std::to_string(lost) + " lost and " + std::to_string(doubled) + " doubled of " +
            std::to_string(written_.size()) + " written");
    }
    return findings;
}

}  // namespace sim
