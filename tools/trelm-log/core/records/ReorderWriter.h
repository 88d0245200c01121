#pragma once

#include "records/HeldLine.h"
#include "RecordSink.h"

#include <cstddef>
#include <cstdint>

namespace trelm {

// Puts the records of one file in time order within a short window: the
// processes that share the log write it through one mutex, so a record
// may land a few milliseconds behind one that is newer. A record is held
// until one kReorderWindowMs newer has come (or kReorderHeldLimit are held),
// then handed on, the oldest first; records of equal time keep their order,
// and a line that is not a record stays behind the record before it. Files
// stay in their order: each is handed on whole before the next begins.
class ReorderWriter final : public RecordSink {
public:
    explicit ReorderWriter(RecordSink& inner) : inner_(inner) {}
    void record(const LogRecord& record, std::string_view line, const RecordOrigin& origin) override;
    void otherLine(std::string_view line) override;
    bool usesFields() const override { return true; }
    void fileChanged(std::string_view name) override;
    void filteredOut(bool isRecord) override { inner_.filteredOut(isRecord); }
    void problem(std::string_view message) override;
    void finished() override;

    // Hands on everything held.
    void flush();
    // From now on every line goes straight on (a follower shows records as
    // they come, not a window later).
    void stopHolding() {
        flush();
        holding_ = false;
    }
    // Records that were handed on ahead of one read before them.
    std::uint64_t moved() const { return moved_; }

private:
    void releaseOlderThan(LogTime time);

    RecordSink& inner_;
    HeldLineQueue held_;
    bool holding_ = true;
    bool hasTime_ = false;
    LogTime lastTime_ = 0;  // of the last record read: where a line that is not one stands
    LogTime newest_ = 0;
    std::uint64_t moved_ = 0;
    LogRecord record_;
};

}  // namespace trelm
