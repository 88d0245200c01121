/*
 * Writes the gathered message kinds as a table for people or as JSON lines for programs. Both
 * reports append to the caller's string and take their order and their cut from ranked(limit), so
 * they show the same kinds in the same order. They share entryLink, whose empty result means that
 * a kind has no entry. Log text goes through appendShown in the table and appendJsonEscaped in the
 * JSON. Records that were not grouped are reported at the end of both.
 */
#include "output/KindsReport.h"

#include "logformat/LogLevels.h"
#include "output/JsonWriter.h"
#include "ReaderConstants.h"
#include "records/MessageMask.h"
#include "TerminalText.h"

#include <cstdio>

namespace trelm {
namespace {

constexpr char kKindsLegend[] = "# a number, \xE2\x80\xA6 a payload, quoted text or token, <path> a path";

// The levels a kind was written at, the highest first: "ERROR", "WARN,INFO".
std::string levelsText(const MessageKind& kind) {
    std::string text;
    // Testing before the decrement lets an unsigned index run down to 0 and stop there.
    for (std::size_t i = kKindLevelCount; i-- > 0;) {
        if (kind.byLevel[i] != 0) {
            text.append(text.empty() ? "" : ",").append(kLevelNames[i].name);
        }
    }
    return text;
}

// The "+" says that the list is not complete: three listed processes with morePids set give "3+".
std::string pidsText(const MessageKind& kind) {
    return std::to_string(kind.pids.size()) + (kind.morePids ? "+" : "");
}

}  // namespace

std::string entryLink(const MessageKind& kind) {
    if (kind.entry == nullptr) {
        return std::string();
    }
    return std::string(messagesDocument()) + "#" + kind.entry->anchor;
}

void appendKindsText(const MessageKinds& kinds, std::size_t limit, std::string& out) {
    const auto ranked = kinds.ranked(limit);
    out.append("message kinds: ").append(std::to_string(kinds.kinds().size()));
    // The header always gives the full number of kinds, and names the shown number only when the
    // limit cut some off.
    if (ranked.size() < kinds.kinds().size()) {
        out.append(", the first ").append(std::to_string(ranked.size()));
    }
    out.append(" (WARN and above first; ").append(kKindsLegend).append(")\n");
    out.append("       count  levels       first                  last                   pids  kind      message\n");
    char buffer[160];
    for (const MessageKind* kind : ranked) {
        // The widths line up with the heading above. snprintf cuts a row at the buffer's size, so
        // the message, which may be of any length, is appended separately.
        std::snprintf(buffer, sizeof buffer, "  %10llu  %-11s  %s  %s  %-4s  %s  ",
                      static_cast<unsigned long long>(kind->count), levelsText(*kind).c_str(),
                      formatTimestamp(kind->first).c_str(), formatTimestamp(kind->last).c_str(),
                      pidsText(*kind).c_str(), kindIdText(kind->id).c_str());
        out.append(buffer);
        appendShown(out, kind->masked);  // a log's text is shown, never obeyed
        const std::string link = entryLink(*kind);
        if (!link.empty()) {
            out.append("  [").append(link).append("]");
        }
        out.push_back('\n');
    }
    if (kinds.ungroupedRecords() != 0) {
        out.append("  ").append(std::to_string(kinds.ungroupedRecords()))
            .append(" records of further kinds are not grouped (more than ")
            .append(std::to_string(kKindLimit)).append(" kinds)\n");
    }
    // The example takes its id from the first row, so it needs one: there is none without kinds.
    if (!ranked.empty()) {
        out.append("a kind's records: --kind ID (e.g. --kind ").append(kindIdText(ranked.front()->id))
            .append(") with the same inputs\n");
    }
}

void appendKindsJson(const MessageKinds& kinds, std::size_t limit, std::string& out) {
    for (const MessageKind* kind : kinds.ranked(limit)) {
        out.append("{\"kind\":\"").append(kindIdText(kind->id)).append("\",\"message\":\"");
        appendJsonEscaped(out, kind->masked);
        out.append("\",\"example\":\"");
        appendJsonEscaped(out, kind->example);
        out.append("\",\"count\":").append(std::to_string(kind->count)).append(",\"levels\":{");
        bool first = true;
        // Levels without records are left out, so a kind with two ERROR and one WARN gets
        // {"ERROR":2,"WARN":1}, and a reader must take a missing level as zero.
        for (std::size_t i = kKindLevelCount; i-- > 0;) {
            if (kind->byLevel[i] != 0) {
                out.append(first ? "\"" : ",\"").append(kLevelNames[i].name).append("\":")
                    .append(std::to_string(kind->byLevel[i]));
                first = false;
            }
        }
        out.append("},\"first\":\"").append(formatTimestamp(kind->first)).append("\",\"last\":\"")
            .append(formatTimestamp(kind->last)).append("\",\"pids\":[");
        // The processes are written as strings, not numbers, and "morePids" tells whether the list
        // is cut short.
        for (std::size_t p = 0; p < kind->pids.size(); ++p) {
            out.append(p == 0 ? "\"" : ",\"");
            appendJsonEscaped(out, kind->pids[p]);
            out.push_back('"');
        }
        out.append("],\"morePids\":").append(kind->morePids ? "true" : "false").append(",\"entry\":");
        const std::string link = entryLink(*kind);
        // A kind without an entry still has the "entry" key, as null, so the objects keep the same
        // keys.
        if (link.empty()) {
            out.append("null");
        } else {
            out.append("\"").append(link).append("\"");
        }
        out.append("}\n");
    }
    // This last line has no "kind" key, so a reader of the lines must tell it from the kinds by
    // its own key.
    if (kinds.ungroupedRecords() != 0) {
        out.append("{\"ungroupedRecords\":").append(std::to_string(kinds.ungroupedRecords())).append("}\n");
    }
}

}  // namespace trelm
