/*
 * Writes the gathered counts as one JSON object, appended piece by piece to a single string. One
 * writer object is passed through the section functions and places the commas, so each function
 * just names a key and then gives its value. Many arrays carry meaning by position: level counts
 * follow the order of the "levels" list, and bins and events start with their bin number, which is
 * to be multiplied by "binWidth".
 */
#include "pagedata/PageDataJson.h"

#include "output/KindsReport.h"
#include "pagedata/HtmlPage.h"
#include "ReaderConstants.h"
#include "records/MessageMask.h"

#include <algorithm>
#include <limits>

namespace trelm {
namespace {

// Tracks with one flag whether the next item needs a comma. The flag is set at the start, after an
// opening bracket and after a key. So open('{'), key("a"), number(1), key("b"), number(2) gives
// {"a":1,"b":2 with a comma just before "b", because number(1) cleared the flag. Nesting isn't
// checked: callers must match each open with the right close and follow each key with one value.
class JsonOut {
public:
    explicit JsonOut(std::string& out) : out_(out) {}
    JsonOut& key(const char* name) {
        comma();
        out_.push_back('"');
        // The name goes in as it is, so it must be text that needs no escaping; other text belongs
        // in string().
        out_.append(name);
        out_.append("\":");
        fresh_ = true;
        return *this;
    }
    JsonOut& number(std::int64_t value) {
        comma();
        out_.append(std::to_string(value));
        return *this;
    }
    JsonOut& unsignedNumber(std::uint64_t value) {
        comma();
        out_.append(std::to_string(value));
        return *this;
    }
    JsonOut& boolean(bool value) {
        comma();
        out_.append(value ? "true" : "false");
        return *this;
    }
    JsonOut& null() {
        comma();
        out_.append("null");
        return *this;
    }
    JsonOut& string(std::string_view text) {
        comma();
        out_.push_back('"');
        appendScriptJson(out_, text);
        out_.push_back('"');
        return *this;
    }
    JsonOut& open(char bracket) {
        comma();
        out_.push_back(bracket);
        fresh_ = true;
        return *this;
    }
    JsonOut& close(char bracket) {
        out_.push_back(bracket);
        // After an empty list the flag is still set from open(); clearing it gives the next item
        // its comma, as in "a":[],"b":1.
        fresh_ = false;
        return *this;
    }

private:
    void comma() {
        if (!fresh_) out_.push_back(',');
        fresh_ = false;
    }
    std::string& out_;
    bool fresh_ = true;
};

// Takes any range of unsigned counts and keeps its order, so position i belongs to entry i of
// kLevelNames.
template <typename Counts>
void levelArray(JsonOut& json, const Counts& counts) {
    json.open('[');
    for (auto count : counts) json.unsignedNumber(count);
    json.close(']');
}

void writeLanes(JsonOut& json, const PageData& data) {
    json.key("lanes").open('[');
    for (const Lane& lane : data.lanes()) {
        json.open('{');
        json.key("pid").string(lane.pid);
        json.key("instance").number(lane.instance);
        json.key("group").string(lane.group);
        json.key("shared").boolean(lane.sharedByFurtherProcesses);
        json.key("channels").open('[');
        for (const auto& channel : lane.channels) json.string(channel);
        json.close(']');
        json.key("moreChannels").boolean(lane.moreChannels);
        json.key("records").unsignedNumber(lane.records);
        json.key("byLevel");
        levelArray(json, lane.byLevel);
        // A lane is made while a record is being added, so it holds at least one and these are
        // real times.
        json.key("first").number(lane.first);
        json.key("last").number(lane.last);
        // Each bin as [bin, count of each level].
        json.key("bins").open('[');
        for (const auto& [bin, counts] : lane.bins.bins()) {
            json.open('[').number(bin);
            for (auto count : counts.n) json.unsignedNumber(count);
            json.close(']');
        }
        json.close(']');
        json.close('}');
    }
    json.close(']');
}

void writeEvents(JsonOut& json, const PageData& data) {
    json.key("events").open('[');
    for (const auto& [bin, counts] : data.events().bins()) {
        // The order is bin, other lines, dropped-records messages, then the sum of the counts in
        // those messages. Lines that had no time are in the first record's bin, or in none if no
        // record followed.
        json.open('[').number(bin).unsignedNumber(counts.otherLines).unsignedNumber(counts.droppedLines);
        json.unsignedNumber(counts.droppedRecords).close(']');
    }
    json.close(']');
}

void writeFiles(JsonOut& json, const PageData& data) {
    json.key("files").open('[');
    for (const FileSpan& file : data.files()) {
        json.open('{');
        json.key("name").string(file.name);
        json.key("records").unsignedNumber(file.records);
        json.key("otherLines").unsignedNumber(file.otherLines);
        // A file without records gets neither key, since its initial zeros would read as times.
        if (file.hasTime) {
            json.key("first").number(file.first);
            json.key("last").number(file.last);
        }
        json.close('}');
    }
    json.close(']');
}

void writeTable(JsonOut& json, const PageTable& table, const PageFacts& facts, const BinGrid& grid) {
    json.key("table").open('{');
    json.key("rows").unsignedNumber(table.rows());
    json.key("rowLimit").unsignedNumber(table.rowLimit());
    json.key("byteLimit").unsignedNumber(table.byteLimit());
    json.key("full").boolean(table.full());
    json.key("leftOut").unsignedNumber(table.leftOut());
    // A row left out before any record had a time: every record is past the
    // table, from the first on.
    json.key("cutTime");
    // PageTable notes min() as the time of a left-out row that had none, and cutTime() is the
    // smallest noted, so one such row is enough to make this true.
    const bool untimedCut = table.cutTime() == std::numeric_limits<LogTime>::min();
    if (table.full() && (!untimedCut || !grid.empty())) {
        json.number(untimedCut ? grid.firstTime() : table.cutTime());
    } else {
        json.null();
    }
    json.key("lastLeftOut");
    if (table.full() && (!untimedCut || !grid.empty())) {
        // This is the largest time noted, so it is min() just when no left-out row had a time. If
        // an untimed row and one at 5000 were left out, "cutTime" is the grid's first time and
        // "lastLeftOut" is 5000.
        const bool untimedLast = table.lastLeftOutTime() == std::numeric_limits<LogTime>::min();
        json.number(untimedLast ? grid.firstTime() : table.lastLeftOutTime());
    } else {
        json.null();
    }
    json.key("severeKept").unsignedNumber(table.severeKept());
    json.key("severeLeftOut").unsignedNumber(table.severeLeftOut());
    json.key("newestRows").unsignedNumber(table.newestRows());
    json.key("messageBytes").unsignedNumber(kTableMessageBytes);
    json.key("cutMessages").unsignedNumber(facts.cutMessages);
    // Rows refer to these names by number, so the order must stay as gathered.
    json.key("channels").open('[');
    for (const auto& channel : facts.channels) json.string(channel);
    json.close(']');
    json.close('}');
}

// The kinds of message, most severe and frequent first, and every banner
// kind besides, so that the page can hide the banners' rows.
void writeKinds(JsonOut& json, const MessageKinds& kinds) {
    // ranked holds pointers to the kinds, and the search below compares addresses, so a banner
    // kind already ranked isn't listed twice. The list can pass kPageKinds: 300 ranked kinds and 2
    // other banner kinds make 302.
    auto ranked = kinds.ranked(kPageKinds);
    for (const auto& kind : kinds.kinds()) {
        if (kind.banner && std::find(ranked.begin(), ranked.end(), &kind) == ranked.end()) {
            ranked.push_back(&kind);
        }
    }
    // Counts all kinds, not just those listed, so the page can tell that some are missing from the
    // list.
    json.key("kindCount").unsignedNumber(kinds.kinds().size());
    json.key("ungroupedRecords").unsignedNumber(kinds.ungroupedRecords());
    json.key("kinds").open('[');
    for (const MessageKind* kind : ranked) {
        json.open('{');
        json.key("n").unsignedNumber(kinds.numberOf(*kind));
        json.key("id").string(kindIdText(kind->id));
        json.key("message").string(kind->masked);
        json.key("count").unsignedNumber(kind->count);
        json.key("byLevel");
        levelArray(json, kind->byLevel);
        json.key("highest").number(kind->highestLevel);
        json.key("first").number(kind->first);
        json.key("last").number(kind->last);
        json.key("pids").open('[');
        for (const auto& pid : kind->pids) json.string(pid);
        json.close(']');
        json.key("morePids").boolean(kind->morePids);
        json.key("entry").string(entryLink(*kind));
        json.key("banner").boolean(kind->banner);
        json.close('}');
    }
    json.close(']');
}

}  // namespace

std::string pageDataJson(const PageData& data, const PageTable& table, const MessageKinds& kinds,
                         const ProcessInstances& instances, const PageFacts& facts) {
    std::string out;
    JsonOut json(out);
    json.open('{');
    json.key("command").string(facts.command);
    json.key("spanCommand").open('[');
    // The array has two strings in either case: without a prepared first part, the plain command
    // takes its place.
    json.string(facts.spanCommandBefore.empty() ? facts.command : facts.spanCommandBefore);
    json.string(facts.spanCommandAfter).close(']');
    json.key("shell").string(facts.cmdShell ? "cmd" : "posix");
    json.key("base").number(facts.base);
    // Gives each level's number and name in the order that the count arrays rely on.
    json.key("levels").open('[');
    for (const auto& level : kLevelNames) {
        json.open('[').number(level.level).string(level.name).close(']');
    }
    json.close(']');
    json.key("records").unsignedNumber(data.records());
    json.key("byLevel");
    levelArray(json, data.byLevel());
    json.key("otherLines").unsignedNumber(data.otherLines());
    json.key("untimedLines").unsignedNumber(data.untimedLines());
    json.key("droppedLines").unsignedNumber(data.droppedLines());
    json.key("droppedRecords").unsignedNumber(data.droppedRecords());
    json.key("filteredRecords").unsignedNumber(data.filteredRecords());
    json.key("filteredLines").unsignedNumber(data.filteredLines());
    const BinGrid& grid = data.grid();
    // "first" and "last" are written even when no time was taken; this flag says whether they mean
    // anything.
    json.key("hasTime").boolean(!grid.empty());
    json.key("first").number(grid.firstTime());
    json.key("last").number(grid.lastTime());
    json.key("binWidth").number(grid.width());
    writeLanes(json, data);
    // When the next key is true, this number is a minimum and not the exact count.
    json.key("furtherProcesses").unsignedNumber(data.furtherProcesses());
    json.key("furtherProcessesAtLeast").boolean(data.furtherProcessesCountIsLowerBound());
    writeEvents(json, data);
    writeFiles(json, data);
    json.key("problems").open('[');
    for (const auto& problem : data.problems()) json.string(problem);
    json.close(']');
    json.key("moreProblems").unsignedNumber(data.moreProblems());
    writeTable(json, table, facts, data.grid());
    writeKinds(json, kinds);
    json.key("versions").open('[');
    for (const auto& [version, seen] : instances.versions()) {
        json.open('{').key("version").string(version).key("banners").unsignedNumber(seen.banners);
        json.key("processes").open('[');
        for (const auto& process : seen.processes) json.string(process);
        json.close(']').key("moreProcesses").boolean(seen.moreProcesses).close('}');
    }
    json.close(']');
    json.close('}');
    return out;
}

}  // namespace trelm
