/*
 * Groups records by masked message and keeps running totals for each group. add() masks the
 * message, finds or makes its kind, then updates counts, levels, times and processes the same way
 * for both cases; ranked() sorts pointers and leaves the kinds in place. A kind's number is its
 * index in kinds_, which grows only at its end, so numbers last, while pointers from ranked() may
 * not outlive the next add() that makes a kind.
 */
#include "records/MessageKinds.h"

#include "logformat/LogLevels.h"
#include "ReaderConstants.h"
#include "records/MessageMask.h"
#include "records/ProcessInstances.h"
#include "TerminalText.h"

#include <algorithm>

namespace trelm {

std::size_t MessageKinds::add(const LogRecord& record, const RecordOrigin& origin, bool machines) {
    const std::string_view message = record.fields[kMessage];
    maskMessage(message, masked_);
    std::size_t index = 0;
    const auto found = byMasked_.find(masked_);
    if (found != byMasked_.end()) {
        index = found->second;
    } else if (kinds_.size() < kKindLimit) {
        index = kinds_.size();
        kinds_.emplace_back();
        MessageKind& kind = kinds_.back();
        kind.masked = masked_;
        kind.id = kindIdOf(masked_);
        kind.example.assign(message.substr(0, cutAtCharacter(message, kKindExampleBytes)));
        // The unmasked message of the first record decides the entry and the banner flag for the
        // whole kind.
        kind.entry = catalogEntryFor(message);
        kind.banner = isBanner(message);
        // Without this start value the default of 0 would win the std::min below for every later
        // time.
        kind.first = record.time;
        kind.last = record.time;
        kind.highestLevel = record.level;
        byMasked_.emplace(masked_, index);
    } else {
        // Only new kinds are turned away at the limit; records of kinds already known go on being
        // counted.
        ++ungrouped_;
        return kNoKind;
    }
    MessageKind& kind = kinds_[index];
    ++kind.count;
    ++kind.byLevel[levelIndex(record.level)];
    kind.highestLevel = std::max(kind.highestLevel, record.level);
    kind.first = std::min(kind.first, record.time);
    kind.last = std::max(kind.last, record.time);
    const std::string_view whole = record.fields[kContext1];
    std::string_view pid = whole.substr(0, cutAtCharacter(whole, kKindPidBytes));
    // A first instance keeps its bare pid. Instance 2 of pid 812 is listed as "812#2", or with
    // `machines` as "A/812#2" for machine A.
    if (origin.instance > 1 || machines) {
        process_.clear();
        if (machines) {
            process_.append(origin.machine).push_back('/');
        }
        process_.append(instanceLabel(pid, origin.instance));
        pid = process_;
    }
    // Once morePids is set the list is full and cannot change, so the search is spared.
    if (!kind.morePids && std::find(kind.pids.begin(), kind.pids.end(), pid) == kind.pids.end()) {
        if (kind.pids.size() < kKindPidLimit) {
            kind.pids.emplace_back(pid);
        } else {
            kind.morePids = true;
        }
    }
    return index;
}

std::vector<const MessageKind*> MessageKinds::ranked(std::size_t limit) const {
    std::vector<const MessageKind*> order;
    order.reserve(kinds_.size());
    for (const auto& kind : kinds_) order.push_back(&kind);
    // Level ranks only kinds at WARN or above: one record above WARN goes before a WARN kind with
    // 900, while lower kinds go by count alone. Ties keep the order of first appearance, as the
    // sort is stable.
    std::stable_sort(order.begin(), order.end(), [](const MessageKind* a, const MessageKind* b) {
        const bool aSevere = a->highestLevel >= kLevelWarn, bSevere = b->highestLevel >= kLevelWarn;
        if (aSevere != bSevere) return aSevere;
        if (aSevere && a->highestLevel != b->highestLevel) return a->highestLevel > b->highestLevel;
        return a->count > b->count;
    });
    if (order.size() > limit) order.resize(limit);
    return order;
}

}  // namespace trelm
