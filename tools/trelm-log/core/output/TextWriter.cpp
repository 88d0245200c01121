/*
 * Writes each record as one line of aligned columns as soon as it arrives, holding no lines back.
 * The column widths are kept from record to record and only grow, so lines already written may be
 * narrower than later ones. The member strings are scratch space, reused so that a line needs few
 * allocations. Records and other lines both append to the shared output buffer and report each
 * finished line to it.
 */
#include "output/TextWriter.h"

#include "logformat/LogLevels.h"
#include "ReaderConstants.h"
#include "records/ProcessInstances.h"
#include "TerminalText.h"

namespace trelm {
namespace {

constexpr std::size_t kLevelWidth = 5;
constexpr char kColourReset[] = "\x1b[0m";
constexpr char kColourOther[] = "\x1b[35m";

// A null result means that the level has no colour; the caller then writes no reset either.
const char* levelColour(int level) {
    switch (level) {
    case 10:
    case 20: return "\x1b[2m";
    case kLevelWarn: return "\x1b[33m";
    case kLevelError: return "\x1b[31m";
    case 60: return "\x1b[1;31m";
    default: return nullptr;
    }
}

// Characters a terminal shows for a UTF-8 text, counted as code points.
std::size_t shownWidth(std::string_view text) {
    std::size_t count = 0;
    for (char c : text) {
        // Bytes of the form 10xxxxxx continue a character and are not counted: "é" is C3 A9, of
        // which only C3 counts.
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
    return count;
}

void pad(std::string& out, std::size_t count) { out.append(count, ' '); }

}  // namespace

void TextWriter::record(const LogRecord& record, std::string_view line, const RecordOrigin& origin) {
    std::string& out = out_.text();
    // Decided once for the whole line, so that the fields of a plain line can be copied without a
    // look at each.
    const bool plain = !needsShowing(line);  // most lines: nothing to show otherwise
    const char* colour = colour_ ? levelColour(record.level) : nullptr;
    if (colour != nullptr) {
        out.append(colour);
    }
    if (machines_) {
        // A machine's name, as shown, is made once for its run of records.
        if (origin.machine.data() != machine_.data() || origin.machine.size() != machine_.size()) {
            machine_ = origin.machine;
            machineShown_.clear();
            appendShown(machineShown_, origin.machine);
            machineShownWidth_ = shownWidth(machineShown_);
        }
        // A name wider than the limit is written in full but does not widen the column for the
        // lines after it.
        if (machineShownWidth_ > machineWidth_ && machineShownWidth_ <= kColumnLimit) {
            machineWidth_ = machineShownWidth_;
        }
        out.append(machineShown_);
        // The widths are unsigned, so the comparison must come before the subtraction, which would
        // wrap for a name wider than the column.
        pad(out, machineWidth_ > machineShownWidth_ ? machineWidth_ - machineShownWidth_ : 0);
        out.push_back(' ');
    }
    out.append(record.fields[kTime]);
    out.push_back(' ');
    out.append(record.fields[kLevel]);
    pad(out, kLevelWidth > record.fields[kLevel].size() ? kLevelWidth - record.fields[kLevel].size() : 0);
    for (std::size_t column = 0; column < kColumns.size(); ++column) {
        // Controls in a field are written out, and the width is that of what is shown.
        std::string_view value = record.fields[kColumns[column]];
        // `value` becomes a view of `pid_`, and below perhaps of `field_`; neither string may
        // change until the column is written.
        if (column == 0 && origin.instance > 1) {
            pid_ = instanceLabel(value, origin.instance);
            value = pid_;
        }
        if (!plain) {
            field_.clear();
            appendShown(field_, value);
            value = field_;
        }
        const std::size_t width = shownWidth(value);
        // With a limit of 24, a value of 30 characters shifts only its own line, and the column
        // keeps its width.
        if (width > widths_[column] && width <= kColumnLimit) {
            widths_[column] = width;
        }
        // A column that has had no value yet takes no room, not even its separating space.
        if (widths_[column] == 0 && width == 0) {
            continue;
        }
        out.push_back(' ');
        const std::size_t padding = widths_[column] > width ? widths_[column] - width : 0;
        // Numbers line up on the right, names on the left.
        const bool number = column < 2;
        if (number) {
            pad(out, padding);
        }
        out.append(value);
        if (!number) {
            pad(out, padding);
        }
    }
    out.append(" | ");
    if (plain) {
        out.append(record.fields[kMessage]);
    } else {
        appendShown(out, record.fields[kMessage]);
    }
    if (colour != nullptr) {
        out.append(kColourReset);
    }
    out.push_back('\n');
    out_.lineDone();
}

// Text that is not a record goes through appendShown() without a check first, and leaves the
// column widths alone.
void TextWriter::otherLine(std::string_view line) {
    std::string& out = out_.text();
    if (colour_) {
        out.append(kColourOther);
    }
    out.append(kNotARecordMark);
    appendShown(out, line);
    if (colour_) {
        out.append(kColourReset);
    }
    out.push_back('\n');
    out_.lineDone();
}

}  // namespace trelm
