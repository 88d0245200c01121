/*
 * Streams a log into an HTML page whose rows are JSON arrays. The constructor writes the start of
 * the page; each record or other line is built in `row_` and handed to the table, which gives rows
 * back through writeRow(). Lanes, message kinds, channel names and other facts gather meanwhile
 * and are written as a second JSON block by finished(), which must come last. setArguments() only
 * fills in such facts, so it has to be called before that.
 */
#include "pagedata/HtmlWriter.h"

#include "output/ShellQuote.h"
#include "pagedata/HtmlPage.h"
#include "pagedata/PageDataJson.h"
#include "ReaderConstants.h"
#include "TerminalText.h"

namespace trelm {
namespace {

// A record with another tag gets the extra object at the end of its row.
constexpr std::string_view kStandardTag = "QEL";

// A field other than the message, as the page carries it (PageConstants.h).
std::string_view pageField(std::string_view text) { return text.substr(0, cutAtCharacter(text, kPageFieldBytes)); }

void appendNumber(std::string& out, std::int64_t value) { out.append(std::to_string(value)); }

void appendString(std::string& out, std::string_view text) {
    out.push_back('"');
    appendScriptJson(out, text);
    out.push_back('"');
}

}  // namespace

HtmlWriter::HtmlWriter(OutputBuffer& out, std::string command, const ProcessInstances& instances,
                       std::size_t rowLimit, std::size_t byteLimit)
    : out_(out), table_(rowLimit, byteLimit), instances_(instances) {
    facts_.command = std::move(command);
    out_.text().append(pageStart());
    out_.lineDone();
}

void HtmlWriter::setArguments(const std::vector<std::string>& arguments) {
    // The page's file, "--html FILE" or "--html=FILE", gets another name:
    // the suggested command must not overwrite the page it is read in.
    std::vector<std::string> words{kProgramName};
    words.insert(words.end(), arguments.begin(), arguments.end());
    // Puts the mark before the extension: "out/page.html" becomes "out/page-", the mark, then
    // ".html". A dot before the last slash belongs to a directory, so "logs.d/page" loses nothing.
    // For "-", the program's name serves as the stem.
    const auto renamed = [](const std::string& path) {
        std::string stem = path == "-" ? std::string(kProgramName) : path;
        const std::size_t dot = stem.rfind('.');
        const std::size_t slash = stem.find_last_of("/\\");
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
            stem.resize(dot);
        }
        return stem + "-" + kSpanMark + ".html";
    };
    // The index of the word that names the page; 0 means none, since word 0 is the program itself.
    std::size_t page = 0;
    for (std::size_t i = 1; i < words.size(); ++i) {
        // What follows "--" is no option, even if it looks like one.
        if (words[i] == "--") {
            break;
        }
        if (words[i].rfind("--html=", 0) == 0) {
            words[i] = "--html=" + renamed(words[i].substr(7));
            page = i;
        } else if (words[i] == "--html" && i + 1 < words.size()) {
            words[i + 1] = renamed(words[i + 1]);
            // Steps over the file's name, so that the name is not itself examined as an option.
            page = ++i;
        }
    }
    std::string command;
    std::size_t mark = std::string::npos;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Quoted before the mark is looked for, because quoting can shift its place in the word.
        // The position is then counted from the length of the command so far, before this word is
        // appended.
        const std::string quoted = quoteArgument(words[i], kLocalShell);
        command.append(i == 0 ? "" : " ");
        if (i == page && page != 0) {
            // The file's name ends in the mark and ".html": its last mark is the one put there.
            const std::size_t at = quoted.rfind(kSpanMark);
            mark = at == std::string::npos ? std::string::npos : command.size() + at;
        }
        command.append(quoted);
    }
    // The command is kept as the text on either side of the mark, which itself is in neither half.
    // Without a page among the arguments, the whole command is in the first half.
    if (mark == std::string::npos) {
        facts_.spanCommandBefore = command;
    } else {
        facts_.spanCommandBefore = command.substr(0, mark);
        facts_.spanCommandAfter = command.substr(mark + std::string_view(kSpanMark).size());
    }
    facts_.cmdShell = kLocalShell == Shell::kCmd;
}

void HtmlWriter::fileChanged(std::string_view name) { data_.enterFile(name); }

void HtmlWriter::startRow(bool hasTime, LogTime time) {
    row_.clear();
    // The first row with a time sets the base, and the rows carry their distance from it. An
    // earlier time gives a negative number: with base 5000, a record at 4990 is written as -10.
    if (hasTime && !facts_.hasBase) {
        facts_.hasBase = true;
        facts_.base = time;
    }
    row_.push_back('[');
    if (hasTime) {
        appendNumber(row_, time - facts_.base);
    } else {
        row_.append("null");
    }
}

// Writes one of three forms: -1 for no name, the name's number in `facts_.channels`, or, once that
// list is full, a new name itself as a string.
void HtmlWriter::appendChannel(std::string_view name) {
    name = pageField(name);
    row_.push_back(',');
    if (name.empty()) {
        row_.append("-1");
        return;
    }
    const auto found = channelNumbers_.find(std::string(name));
    if (found != channelNumbers_.end()) {
        appendNumber(row_, static_cast<std::int64_t>(found->second));
        return;
    }
    if (facts_.channels.size() < kChannelNameLimit) {
        // The size before the name is added is the name's index in the list, so the three steps
        // must keep this order.
        channelNumbers_.emplace(std::string(name), facts_.channels.size());
        appendNumber(row_, static_cast<std::int64_t>(facts_.channels.size()));
        facts_.channels.emplace_back(name);
        return;
    }
    appendString(row_, name);
}

void HtmlWriter::appendMessage(std::string_view message, bool dropped, std::uint64_t droppedCount,
                               const LogRecord* record) {
    // The number of bytes left out, given in the row so that the page can tell a cut message from
    // a whole one.
    std::size_t cut = 0;
    if (message.size() > kTableMessageBytes) {
        const std::size_t kept = cutAtCharacter(message, kTableMessageBytes);
        cut = message.size() - kept;
        message = message.substr(0, kept);
        ++facts_.cutMessages;
    }
    row_.push_back(',');
    appendString(row_, message);
    // Seldom needed: what the table shows beside the usual fields.
    const bool oddTag = record != nullptr && record->fields[kContext2] != kStandardTag;
    const bool texts = record != nullptr && (!record->fields[kContext5].empty() || !record->fields[kContext6].empty());
    if (cut == 0 && !dropped && !oddTag && !texts) {
        return;
    }
    row_.append(",{");
    bool first = true;
    const auto member = [&](const char* name) {
        row_.append(first ? "\"" : ",\"").append(name).append("\":");
        first = false;
    };
    if (cut != 0) {
        member("cut");
        appendNumber(row_, static_cast<std::int64_t>(cut));
    }
    if (dropped) {
        member("dropped");
        appendNumber(row_, static_cast<std::int64_t>(droppedCount));
    }
    // The three texts go together even if only one of them is unusual. `record` is not null here,
    // as both flags are false without one.
    if (oddTag || texts) {
        member("tag");
        appendString(row_, pageField(record->fields[kContext2]));
        member("text5");
        appendString(row_, pageField(record->fields[kContext5]));
        member("text6");
        appendString(row_, pageField(record->fields[kContext6]));
    }
    row_.push_back('}');
}

void HtmlWriter::writeRow(const std::string& row) {
    std::string& out = out_.text();
    // The separator goes before each row but the first: JSON allows no comma after the last row,
    // and which one is last is not known here.
    if (rowsWritten_++ != 0) {
        out.append(",\n");
    }
    out.append(row);
    out_.lineDone();
}

void HtmlWriter::finishRow(bool hasTime, LogTime time, bool severe) {
    row_.append("]");
    // The two extra bytes are the comma and line break that writeRow() puts between rows.
    const std::size_t bytes = row_.size() + 2;
    table_.add(row_, bytes, hasTime, time, severe, [this](const std::string& row) { writeRow(row); });
}

void HtmlWriter::record(const LogRecord& record, std::string_view, const RecordOrigin& origin) {
    const std::size_t lane = data_.addRecord(record, origin.instance,
                                             instances_.severalMachines() ? origin.machine : std::string_view());
    const std::size_t kind = kinds_.add(record, origin, instances_.severalMachines());
    // Remembered for the lines after this record that have no time of their own.
    hasTime_ = true;
    lastTime_ = record.time;
    startRow(true, record.time);
    row_.push_back(',');
    appendNumber(row_, record.level);
    row_.push_back(',');
    appendNumber(row_, static_cast<std::int64_t>(lane));
    row_.push_back(',');
    appendString(row_, pageField(record.fields[kThreadId]));
    appendChannel(record.fields[kContext3]);
    appendChannel(record.fields[kContext4]);
    row_.push_back(',');
    appendNumber(row_, kind == MessageKinds::kNoKind ? -1 : static_cast<std::int64_t>(kind));
    std::uint64_t dropped = 0;
    const bool isDropped = parseDroppedRecords(record.fields[kMessage], dropped);
    appendMessage(record.fields[kMessage], isDropped, dropped, &record);
    finishRow(true, record.time, record.level >= kLevelWarn);
}

void HtmlWriter::otherLine(std::string_view line) {
    // A line that is no record takes the time of the last record before it; ahead of the first
    // record it has none, and its row begins with null.
    data_.addOtherLine(hasTime_, lastTime_);
    startRow(hasTime_, lastTime_);
    row_.append(",-1,-1,\"\",-1,-1,-1");
    appendMessage(line, false, 0, nullptr);
    finishRow(hasTime_, lastTime_, false);
}

void HtmlWriter::finished() {
    // Rows the table still holds must be written before kRowsEnd closes their array.
    table_.finish([this](const std::string& row) { writeRow(row); });
    std::string& out = out_.text();
    out.append(kRowsEnd);
    out.append(pageDataJson(data_, table_, kinds_, instances_, facts_));
    out.append(pageEnd());
    out_.lineDone();
}

}  // namespace trelm
