/*
 * Reads one log file at a time and picks a path by its first bytes: UTF-16LE goes through the
 * shared decoder, while a file that begins with a UTF-8 record is split into lines here, and both
 * feed the same line sink. The file's name is announced before its lines. Messages pass through
 * warn(), which also settles the exit code.
 */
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
    // The highest code wins: a skipped file reported after an unreadable one does not lower the
    // result.
    if (exitCode > exitCode_) {
        exitCode_ = exitCode;
    }
}

void LogReader::enterFile(const std::filesystem::path& path) { writer_.fileChanged(displayName(path.filename())); }

void LogReader::enterFile(const LogSource& source) {
    // Told only on a change, and before the file's name. As group_ starts empty, files without a
    // group announce none until a grouped one has been read.
    if (source.group != group_) {
        group_ = source.group;
        writer_.groupChanged(group_);
    }
    const std::string name = displayName(source.path.filename());
    writer_.fileChanged(group_.empty() ? name : group_ + "/" + name);
}

bool LogReader::readUtf8(const LogSource& source) {
    std::string start;
    if (!readBytes(source.path, 0, kUtf8MarkBytes + kRecordStartChars, start)) {
        return false;
    }
    const bool marked = start.compare(0, kUtf8MarkBytes, kUtf8Mark) == 0;
    const std::string_view first = std::string_view(start).substr(marked ? kUtf8MarkBytes : 0);
    const bool recordStart = first.size() >= kRecordStartChars && first[0] >= '0' && first[0] <= '9' &&
                             first[1] >= '0' && first[1] <= '9' && first[2] == '/';
    // Marked or not, it begins with a record: anything else is no log.
    if (!recordStart) {
        return false;
    }
    enterFile(source);
    std::string pending;
    std::uint64_t end = 0;
    // Blocks may cut a line anywhere, so pending carries the unfinished part over: "ab\r" and then
    // "\ncd" give the line "ab" and leave "cd" waiting.
    const auto block = [&](const unsigned char* data, std::size_t size) {
        std::string_view text(reinterpret_cast<const char*>(data), size);
        for (;;) {
            const std::size_t newline = text.find('\n');
            if (newline == std::string_view::npos) {
                pending.append(text.substr(0, kMaxLineBytes > pending.size() ? kMaxLineBytes - pending.size() : 0));
                return;
            }
            pending.append(text.substr(0, newline));
            if (!pending.empty() && pending.back() == '\r') {
                pending.pop_back();
            }
            lines_.line(pending);
            pending.clear();
            text.remove_prefix(newline + 1);
        }
    };
    if (!readFrom(source.path, marked ? kUtf8MarkBytes : 0, block, end)) {
        warn(displayName(source.path) + ": cannot be read", kExitUnreadable);
    } else if (!pending.empty()) {
        lines_.line(pending);
    }
    // True even after a failed read: the file was entered and the trouble reported, so the caller
    // must not call it foreign as well.
    return true;
}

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

// Neither resets nor finishes the decoder, so a half-read line survives between calls and can be
// completed from another file, as LogFollower does when a backup continues the live log.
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
    case FileMark::kForeign:
        if (!readUtf8(source)) {
            skipForeign(source.path, check);
        }
        return;
    case FileMark::kUtf16Le:
    case FileMark::kBareUtf16Le: break;
    }
    enterFile(source);
    decoder_.reset();
    std::uint64_t end = 0;
    if (!readOn(source.path, check.textStart, end)) {
        warn(displayName(source.path) + ": cannot be read", kExitUnreadable);
    }
    // Runs after a failed read too, so that what did arrive is still given out.
    decoder_.finish();
}

}  // namespace trelm
