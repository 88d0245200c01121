#include "check/Ledger.h"

#include "check/WriterNoticeLines.h"

#include "platform/TextConversion.h"

#include <algorithm>
#include <cstring>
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
    const std::size_t start = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE ? 2 : 0;
    const std::size_t end = start + (bytes.size() - start) / 2 * 2;
    const unsigned char* data = bytes.data();
    auto take = [&](std::size_t from, std::size_t to) {
        std::wstring line((to - from) / 2, L'\0');
        if (!line.empty()) {
            std::memcpy(&line[0], data + from, to - from);  // UTF-16LE as the machine's own wide characters
        }
        lines.push_back(std::move(line));
    };
    std::size_t from = start;
    for (std::size_t at = start; at + 4 <= end;) {
        const void* cr = std::memchr(data + at, '\r', end - at - 3);
        if (cr == nullptr) {
            break;
        }
        at = static_cast<std::size_t>(static_cast<const unsigned char*>(cr) - data);
        if ((at - start) % 2 == 0 && data[at + 1] == 0 && data[at + 2] == '\n' && data[at + 3] == 0) {
            take(from, at);
            at += 4;
            from = at;
        } else {
            ++at;
        }
    }
    torn = from < end || end != bytes.size();
    if (torn) {
        take(from, end);
    }
    return lines;
}

// What our writer leaves of a record a full disk cut short in a log it
// could not shorten (a reader maps it): blanks, no record's piece.
bool blanked(const std::wstring& line) {
    return line.find_first_not_of(L' ') == std::wstring::npos;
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
    return any && Ledger::isLineOf(id, line);
}

}  // namespace

namespace {

// The padding's letters, twice, so that any run of them is one piece of this.
constexpr std::size_t kLetters = 26;
const std::wstring& twoAlphabets() {
    static const std::wstring letters = [] {
        std::wstring text;
        for (std::size_t i = 0; i < 2 * kLetters; ++i) {
            text.push_back(static_cast<wchar_t>(L'a' + i % kLetters));
        }
        return text;
    }();
    return letters;
}

std::wstring headOf(const Ledger::RecordId& id) {
    return kRecordPrefix + platform::utf8ToWide(id.writer) + L" #" + std::to_wstring(id.number) + L" ";
}

}  // namespace

std::wstring Ledger::lineOf(const RecordId& id, std::size_t chars) {
    std::wstring line = headOf(id);
    // The padding tells the record by its every character.
    const std::wstring& letters = twoAlphabets();
    for (std::size_t i = 0; line.size() < chars; i += kLetters) {
        const std::size_t from = static_cast<std::size_t>((id.number * 7 + i) % kLetters);
        line.append(letters, from, std::min(kLetters, chars - line.size()));
    }
    return line;
}

bool Ledger::isLineOf(const RecordId& id, const std::wstring& line) {
    const std::wstring head = headOf(id);
    if (line.size() < head.size() || line.compare(0, head.size(), head) != 0) {
        return false;
    }
    const std::wstring& letters = twoAlphabets();
    for (std::size_t at = head.size(), i = 0; at < line.size(); at += kLetters, i += kLetters) {
        const std::size_t from = static_cast<std::size_t>((id.number * 7 + i) % kLetters);
        const std::size_t count = std::min(kLetters, line.size() - at);
        if (line.compare(at, count, letters, from, count) != 0) {
            return false;
        }
    }
    return true;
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

bool Ledger::afterATornPiece(const std::wstring& line, std::wstring& rest) const {
    for (const std::wstring& piece : tornPieces_) {
        if (line.size() > piece.size() && line.compare(0, piece.size(), piece) == 0) {
            rest = line.substr(piece.size());
            return true;
        }
    }
    return false;
}

bool Ledger::twiceForAReason(const std::vector<std::string>& places) const {
    for (const std::string& place : places) {
        const std::wstring path = platform::utf8ToWide(place);
        if (olderRuleBackups_.count(path) != 0 || heldSharingNothing_.count(path) != 0) {
            return true;
        }
    }
    return false;
}

std::vector<Ledger::Finding> Ledger::check(
    const std::vector<std::pair<std::wstring, std::vector<unsigned char>>>& files) const {
    std::vector<Finding> findings;
    auto say = [&findings](const std::string& what) {
        if (findings.size() < kMaxFindings) {
            findings.push_back(Finding{what});
        }
    };
    // Backups that the live log still begins with (it could not be emptied
    // after them) hold the same records as that part of the log: they count
    // once, as every reader shows them once. Told line by line, so that a
    // user's line in one, or a record a user took out, does not hide it.
    const std::wstring logName = L"\\Trelm.log";
    const std::vector<unsigned char>* log = nullptr;
    for (const auto& [path, bytes] : files) {
        if (path.size() >= logName.size() && path.compare(path.size() - logName.size(), logName.size(), logName) == 0) {
            log = &bytes;
        }
    }
    // Each file's lines, read once.
    std::map<const std::vector<unsigned char>*, std::pair<std::vector<std::wstring>, bool>> lineCache;
    auto linesOfFile = [&lineCache](const std::vector<unsigned char>& bytes) -> const std::pair<std::vector<std::wstring>, bool>& {
        auto found = lineCache.find(&bytes);
        if (found == lineCache.end()) {
            bool torn = false;
            std::vector<std::wstring> lines = linesOf(bytes, torn);
            found = lineCache.emplace(&bytes, std::make_pair(std::move(lines), torn)).first;
        }
        return found->second;
    };
    static const std::vector<std::wstring> noLines;
    const std::vector<std::wstring>& logLines = log != nullptr ? linesOfFile(*log).first : noLines;
    // Where in the log a backup that begins at line `from` ends, if all its
    // records are the log's there, in order (a record a user took out of the
    // backup, and a line of the log that is no record, a notice, skipped).
    auto endInLog = [&](const std::vector<unsigned char>& bytes, std::size_t from) -> std::size_t {
        std::size_t at = from;
        std::size_t matched = 0;
        const auto& [lines, torn] = linesOfFile(bytes);
        for (const std::wstring& line : lines) {
            RecordId id;
            if (!parseRecord(line, id) || (torn && &line == &lines.back())) {
                continue;  // a user's line, a cut one, a notice; a last line cut short
            }
            while (at < logLines.size() && logLines[at] != line) {
                // The log's own lines that are no record (blanks, a cut
                // piece, a notice) are passed over as the backup's are.
                RecordId skipped;
                if (parseRecord(logLines[at], skipped) && tampered_.count(skipped) == 0) {
                    break;
                }
                ++at;
            }
            if (at >= logLines.size() || logLines[at] != line) {
                return 0;
            }
            ++at;
            ++matched;
        }
        return matched > 0 ? at : 0;
    };
    // The chain that reaches farthest into the log: every backup that holds
    // the log's start (one of ours, an older-rule writer's copy of the whole
    // log, each again in a backup of its own second) is one way in, and a
    // rotation may have gone on from any of them.
    std::set<std::size_t> reached{0};
    std::vector<std::size_t> toTry{0};
    while (log != nullptr && !toTry.empty()) {
        const std::size_t from = toTry.back();
        toTry.pop_back();
        for (const auto& [path, bytes] : files) {
            if (&bytes == log || isUserCopy(path)) {
                continue;
            }
            const std::size_t end = endInLog(bytes, from);
            if (end > from && reached.insert(end).second) {
                toTry.push_back(end);
            }
        }
    }
    const std::size_t logFrom = *reached.rbegin();  // the log's lines before this are in backups
    std::map<RecordId, std::vector<std::string>> seen;
    for (const auto& [path, bytes] : files) {
        if (isUserCopy(path)) {
            continue;
        }
        const std::string name = platform::wideToUtf8(path);
        bool torn = false;
        std::map<std::string, std::uint64_t> lastOfWriter;
        std::size_t lineNumber = 0;
        const auto& cached = linesOfFile(bytes);
        torn = cached.second;
        const std::size_t skip = &bytes == log ? logFrom : 0;
        lineNumber = skip;
        const std::vector<std::wstring>& lines = cached.first;
        for (std::size_t index = skip; index < lines.size(); ++index) {
            const std::wstring& line = lines[index];
            ++lineNumber;
            RecordId id;
            // A file's last line cut short (a slice an earlier version cut
            // inside a line) is no record; the next backup holds it whole.
            if (torn && &line == &lines.back() && parseRecord(line, id)) {
                continue;
            }
            // The older rule's next record after its own cut piece (nobody
            // began a line between them): its protocol's loss, the record there.
            std::wstring unglued;
            if (parseRecord(line, id) || (afterATornPiece(line, unglued) && parseRecord(unglued, id))) {
                if (movedAway_.count(path) != 0) {
                    seen[id];  // there, and not counted twice
                } else {
                    seen[id].push_back(name);
                }
                const auto last = lastOfWriter.find(id.writer);
                if (last != lastOfWriter.end() && last->second >= id.number && cutShort_.count(path) == 0) {
                    say("out of order in " + name + ": " + id.writer + " #" + std::to_string(id.number) +
                        " after #" + std::to_string(last->second));
                }
                lastOfWriter[id.writer] = id.number;
            } else if (cutShort_.count(path) == 0 && line.rfind(kUserPrefix, 0) != 0 &&
                       line.rfind(kNoticePrefix, 0) != 0 && line.find(L"The log") == std::wstring::npos &&
                       !isWriterNotice(line) &&
                       tornPieces_.count(line) == 0 && !blanked(line)) {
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
        if (found == seen.end() && tampered_.count(id) == 0) {
            if (++lost <= 3) {
                say("lost: " + id.writer + " #" + std::to_string(id.number));
            }
        } else if (times > 1 && !twiceForAReason(found->second)) {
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
    checkUnwritten(say);
    return findings;
}

void Ledger::wroteToLog(const std::vector<unsigned char>& bytes) {
    bool torn = false;
    for (const std::wstring& line : linesOf(bytes, torn)) {
        RecordId id;
        std::string host;
        std::uint64_t dropped = 0;
        if (parseRecord(line, id)) {
            written_.insert(id);
        } else if (droppedCountIn(line, host, dropped)) {
            saidDropped_[host] += dropped;
        }
    }
}

void Ledger::checkUnwritten(const std::function<void(const std::string&)>& say) const {
    const std::map<std::string, std::uint64_t>& said = saidDropped_;
    std::map<std::string, std::vector<RecordId>> unwritten;
    for (const RecordId& id : returned_) {
        const std::string host = id.writer.substr(0, id.writer.rfind('.'));
        if (written_.count(id) == 0 && tampered_.count(id) == 0 && killed_.count(host) == 0) {
            unwritten[host].push_back(id);
        }
    }
    auto countOf = [](const std::map<std::string, std::uint64_t>& counts, const std::string& host) {
        const auto found = counts.find(host);
        return found == counts.end() ? std::uint64_t{0} : found->second;
    };
    for (const auto& [host, ids] : unwritten) {
        const std::uint64_t saidCount = countOf(said, host);
        const std::uint64_t atTheEnd = countOf(droppedAtTheEnd_, host);
        if (ids.size() > saidCount + atTheEnd) {
            say("unsaid: " + std::to_string(ids.size()) + " records of " + host +
                " returned and were never written, " + std::to_string(saidCount) + " said dropped, " +
                std::to_string(atTheEnd) + " dropped at its end; the first " + ids.front().writer + " #" +
                std::to_string(ids.front().number));
        }
    }
}

}  // namespace sim
