#pragma once

#include "Console.h"
#include "RecordSink.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace trelm {

// --by machine: one counting form (--stats, --top) per machine, each
// written under its machine's name when all input is read.
class MachineSplit final : public RecordSink {
public:
    using MakeForm = std::function<std::unique_ptr<RecordSink>()>;
    MachineSplit(OutputBuffer& out, MakeForm make) : out_(out), make_(std::move(make)) {}
    void record(const LogRecord& record, std::string_view line, const RecordOrigin& origin) override;
    void otherLine(std::string_view line) override;
    void fileChanged(std::string_view name) override;
    void filteredOut(bool isRecord) override;
    void problem(std::string_view message) override;
    void finished() override;

private:
    RecordSink& formOf(std::string_view machine);

    OutputBuffer& out_;
    MakeForm make_;
    std::vector<std::pair<std::string, std::unique_ptr<RecordSink>>> forms_;  // in the order machines came
    std::map<std::string, std::size_t, std::less<>> byName_;
    RecordSink* last_ = nullptr;  // the form of the last record: lines that are not records go with it
    std::string file_;
};

}  // namespace trelm
