#include "LogReader.h"

#include "ReaderConstants.h"
#include "TerminalText.h"

#include <cstdio>

namespace trelm {

void LogReader::warn(const std::string& message, int exitCode) {
    // What was read before the trouble is shown before the message about it.
    out_.flush();
    writer_.problem(message);
    console_.writeError(std::string(kProgramName) + ": " + shown(message) + "\n");
    if (exitCode > exitCode_) {
        exitCode_ = exitCode;
    }
}

void LogReader::enterFile(const std::filesystem::path& path) { writer_.fileChanged(displayName(path.filename())); }

void LogReader::skipForeign(const std::filesystem::path& path, const MarkCheck& check) {
    char bytes[16];
    if (check.bytesSeen == 2) {
        std::snprintf(bytes, sizeof bytes, "%02X %02X", check.firstBytes[0], check.firstBytes[1]);
    } else {
        std::snprintf(bytes, sizeof bytes, "%02X", check.firstBytes[0]);
    }
    warn(displayName(path) + ": not a UTF-16LE log (it begins with " + bytes + ", not FF FE); skipped",
         kExitFileSkipped);
}

bool LogReader::readOn(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t& end) {
    return readFrom(
        path, offset, [this](const unsigned char* data, std::size_t size) { decoder_.feed(data, size); }, end);
}

void LogReader::readWholeFile(const LogSource& source) {
    const MarkCheck check = checkMark(source.path);
    switch (check.mark) {
    case FileMark::kMissing:
        if (!source.mayBeMissing) {
            warn(displayName(source.path) + ": no such file", kExitNotFound);
        }
        return;
    case FileMark::kEmpty: return;
    case FileMark::kUnreadable: warn(displayName(source.path) + ": cannot be read", kExitUnreadable); return;
    case FileMark::kTooShort:
    case FileMark::kForeign: skipForeign(source.path, check); return;
    case FileMark::kUtf16Le:
    case FileMark::kBareUtf16Le: break;
    }
    enterFile(source.path);
    decoder_.reset();
    std::uint64_t end = 0;
    if (!readOn(source.path, check.textStart, end)) {
        warn(displayName(source.path) + ": cannot be read", kExitUnreadable);
    }
    decoder_.finish();
}

}  // namespace trelm
