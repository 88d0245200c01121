#pragma once

#include "Console.h"
#include "RecordSink.h"

#include <map>
#include <string>

namespace trelm {

// --json: one object per line, the fields by name, which process of its
// pid wrote it ("instance": 1 for the first, see ProcessInstances), the
// machine (its folder's name; empty for loose files) and the file the line came from. A line that is not a record is {"unparsed": ..., "file": ...}.
class JsonWriter final : public RecordSink {
public:
    explicit JsonWriter(OutputBuffer& out) : out_(out) {}
    void record(const LogRecord& record, std::string_view line, const RecordOrigin& origin) override;
    void otherLine(std::string_view line) override;
    void fileChanged(std::string_view name) override;

private:
    OutputBuffer& out_;
    const std::string kNoFile = ",\"file\":\"\"}\n";
    std::map<std::string, std::string, std::less<>> fileMembers_;
    const std::string* fileMember_ = &kNoFile;
    std::string_view machine_;  // the last record's machine (it lives as long as the run)
    std::string machineMember_ = ",\"machine\":\"\"";
};

// Appends `text` as the inside of a JSON string, as the reader writes every
// string: a reader of the output sees what the log holds, so an ill-formed
// byte shows as the replacement character itself (text/JsonString.h).
void appendJsonEscaped(std::string& out, std::string_view text);

}  // namespace trelm
