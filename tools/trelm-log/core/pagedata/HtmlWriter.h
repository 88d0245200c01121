#pragma once

#include "Console.h"
#include "pagedata/PageData.h"
#include "pagedata/PageFacts.h"
#include "pagedata/PageTable.h"
#include "records/MessageKinds.h"
#include "records/ProcessInstances.h"
#include "RecordSink.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace trelm {

// --html: one self-contained page. The table's rows are written as they are
// read (PageTable says which, and holds back the newest); the counts for the
// timeline, histogram, kinds and summary are gathered on the way and written
// when all input is read. Nothing of a record is kept beyond its row.
class HtmlWriter final : public RecordSink {
public:
    // `instances` numbers the processes from every record read (LineProcessor).
    HtmlWriter(OutputBuffer& out, std::string command, const ProcessInstances& instances,
               std::size_t rowLimit = kTableRowLimit, std::size_t byteLimit = kTableByteLimit);
    void record(const LogRecord& record, std::string_view line, const RecordOrigin& origin) override;
    void otherLine(std::string_view line) override;
    void fileChanged(std::string_view name) override;
    void problem(std::string_view message) override { data_.addProblem(message); }
    void filteredOut(bool isRecord) override { data_.addFilteredOut(isRecord); }
    void finished() override;
    // The arguments the page's own command was given, for the commands it suggests.
    void setArguments(const std::vector<std::string>& arguments);

    const PageData& data() const { return data_; }
    const PageTable& table() const { return table_; }
    const MessageKinds& kinds() const { return kinds_; }
    const ProcessInstances& instances() const { return instances_; }

private:
    void startRow(bool hasTime, LogTime time);
    void appendChannel(std::string_view name);
    void appendMessage(std::string_view message, bool dropped, std::uint64_t droppedCount,
                       const LogRecord* record);
    void finishRow(bool hasTime, LogTime time, bool severe);
    void writeRow(const std::string& row);

    OutputBuffer& out_;
    PageData data_;
    PageTable table_;
    MessageKinds kinds_;
    const ProcessInstances& instances_;
    std::size_t rowsWritten_ = 0;
    PageFacts facts_;
    std::unordered_map<std::string, std::size_t> channelNumbers_;
    std::string row_;
    bool hasTime_ = false;  // a record was read: lines that are not records take its time
    LogTime lastTime_ = 0;
};

}  // namespace trelm
