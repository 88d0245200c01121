#pragma once

#include "RecordSink.h"

#include "logformat/LogLevels.h"
#include "logformat/LogRecord.h"
#include "records/MessageCatalog.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace trelm {

constexpr std::size_t kKindLevelCount = sizeof kLevelNames / sizeof kLevelNames[0];

// Records of one kind of message: those whose masked texts are equal.
struct MessageKind {
    std::uint32_t id = 0;
    std::string masked;
    std::string example;  // the first record's message, as written
    const CatalogEntry* entry = nullptr;
    bool banner = false;  // a start-up banner (--no-banners)
    std::uint64_t count = 0;
    std::array<std::uint64_t, kKindLevelCount> byLevel{};
    int highestLevel = 0;
    LogTime first = 0;
    LogTime last = 0;
    std::vector<std::string> pids;  // distinct, first seen first, up to kKindPidLimit
    bool morePids = false;
};

// Groups records by kind as they come; memory grows with the number of
// kinds (up to kKindLimit; records of further kinds are only counted),
// never with the number of records.
class MessageKinds {
public:
    static constexpr std::size_t kNoKind = static_cast<std::size_t>(-1);

    // The number of the record's kind, in the order kinds first appear; kNoKind past the limit.
    // Its processes are counted as `origin` names them: each instance of a
    // pid (and with `machines` each machine's) a process of its own.
    std::size_t add(const LogRecord& record, const RecordOrigin& origin = RecordOrigin(), bool machines = false);

    const std::vector<MessageKind>& kinds() const { return kinds_; }
    // The number add() gave the kind.
    std::size_t numberOf(const MessageKind& kind) const { return static_cast<std::size_t>(&kind - kinds_.data()); }
    std::uint64_t ungroupedRecords() const { return ungrouped_; }
    // Kinds, most severe first (every one with WARN or above before the
    // rest), then the most frequent; at most `limit`.
    std::vector<const MessageKind*> ranked(std::size_t limit) const;

private:
    std::vector<MessageKind> kinds_;
    std::unordered_map<std::string, std::size_t> byMasked_;
    std::string masked_;  // reused for every record
    std::string process_;  // likewise, a process as counted
    std::uint64_t ungrouped_ = 0;
};

}  // namespace trelm
