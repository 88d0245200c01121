#pragma once

#include "RecordSink.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <map>
#include <vector>

namespace trelm {

// -n N: holds the last N lines handed to it (records and other lines, with
// the file each came from) and gives them to the output form at release();
// from then on every line goes straight through. Memory grows with N and
// the lines' length, never with the log's.
class TailWriter final : public RecordSink {
public:
    TailWriter(RecordSink& inner, std::size_t count) : inner_(inner), count_(count) {}
    void record(const LogRecord& record, std::string_view line, const RecordOrigin& origin) override;
    void otherLine(std::string_view line) override;
    bool usesFields() const override { return inner_.usesFields(); }
    void fileChanged(std::string_view name) override;
    void filteredOut(bool isRecord) override { inner_.filteredOut(isRecord); }
    void problem(std::string_view message) override { inner_.problem(message); }
    void finished() override;

    // Hands over what is held, oldest first.
    void release();
    // Lines that came before the last N and were left out.
    std::uint64_t leftOut() const { return leftOut_; }

private:
    struct Held {
        std::string line;
        bool isRecord = false;
        std::size_t file = 0;
        RecordOrigin origin;
    };
    void hold(std::string_view line, bool isRecord, const RecordOrigin& origin);

    RecordSink& inner_;
    std::size_t count_;
    bool released_ = false;
    std::vector<Held> ring_;
    std::size_t next_ = 0;  // where the next line goes once the ring is full
    // Each file once, however often a merged timeline goes back and forth between them.
    std::vector<std::string> files_;
    std::map<std::string, std::size_t, std::less<>> fileNumbers_;
    std::size_t file_ = 0;  // of the lines now coming
    std::uint64_t leftOut_ = 0;
    LogRecord record_;
};

}  // namespace trelm
