#pragma once

#include "logformat/LogRecord.h"
#include "RecordSink.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace trelm {

// A line held back by a stage that changes the order of lines (the reorder
// window, the merged timeline): its text and, for a record, where each field
// lies in it, so that the record is not split again when it is handed on.
struct HeldLine {
    std::string line;  // its buffer is reused for the next line held
    bool isRecord = false;
    LogTime time = 0;
    int level = 0;
    RecordOrigin origin;
    std::size_t file = 0;  // the holder's own number of the file it came from
    std::array<std::pair<std::uint32_t, std::uint32_t>, kFieldCount> fields{};

    // Takes a line, a record's when `record` is given.
    void keep(std::string_view text, const LogRecord* record, LogTime at, const RecordOrigin& of) {
        line.assign(text.data(), text.size());
        isRecord = record != nullptr;
        time = at;
        origin = of;
        if (record != nullptr) {
            level = record->level;
            for (std::size_t field = 0; field < kFieldCount; ++field) {
                fields[field] = {static_cast<std::uint32_t>(record->fields[field].data() - text.data()),
                                 static_cast<std::uint32_t>(record->fields[field].size())};
            }
        }
    }

    // Hands it on to `out`, the record made again in `scratch`.
    void handOn(RecordSink& out, LogRecord& scratch) const {
        if (!isRecord) {
            out.otherLine(line);
            return;
        }
        const std::string_view text = line;
        for (std::size_t field = 0; field < kFieldCount; ++field) {
            scratch.fields[field] = text.substr(fields[field].first, fields[field].second);
        }
        scratch.level = level;
        scratch.time = time;
        out.record(scratch, text, origin);
    }
};

}  // namespace trelm
