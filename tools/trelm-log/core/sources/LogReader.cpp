#include "sources/LogReader.h"

#include "ReaderConstants.h"
#include "TerminalText.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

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

void LogReader::enterFile(const LogSource& source) {
    const std::string name = source.path == kStandardInput ? std::string(kStandardInput)
                                                           : displayName(source.path.filename());
    writer_.fileChanged(source.group.empty() ? name : source.group + "/" + name);
}

std::size_t LogReader::splitUtf8(const unsigned char* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (utf8Cr_ && !text.empty() && text.front() == '\n') {
        text.remove_prefix(1);
    }
    utf8Cr_ = false;
    for (;;) {
        if (utf8AtLineStart_ && !text.empty()) {
            utf8AtLineStart_ = false;
            const auto* at = reinterpret_cast<const unsigned char*>(text.data());
            // A UTF-8 mark at a line's start is another file's start: dropped.
            if (text.size() >= kUtf8MarkBytes && text.compare(0, kUtf8MarkBytes, kUtf8Mark) == 0) {
                text.remove_prefix(kUtf8MarkBytes);
            } else if (beginsUtf16Line(at, text.size())) {
                return size - text.size();
            }
        }
        // A line ends at LF, CR LF or a CR alone (a log saved with old Mac line ends).
        const std::size_t end = text.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            utf8Pending_.append(
                text.substr(0, kMaxLineBytes > utf8Pending_.size() ? kMaxLineBytes - utf8Pending_.size() : 0));
            return size;
        }
        utf8Pending_.append(text.substr(0, end));
        lines_.line(utf8Pending_);
        utf8Pending_.clear();
        if (text[end] == '\r') {
            if (end + 1 == text.size()) {
                utf8Cr_ = true;
            } else if (text[end + 1] == '\n') {
                text.remove_prefix(1);
            }
        }
        text.remove_prefix(end + 1);
        utf8AtLineStart_ = true;
    }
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

bool LogReader::readOn(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t& end) {
    return readFrom(
        path, offset, [this](const unsigned char* data, std::size_t size) { decoder_.feed(data, size); }, end);
}

bool LogReader::openFile(const LogSource& source) {
    endFile();
    if (openText(source)) {
        return true;
    }
    if (joinNext_) {
        // The file it ran on into is not there: its last line is given out as it is.
        joinNext_ = false;
        decoder_.finish();
    }
    return false;
}

bool LogReader::openText(const LogSource& source) {
    const bool standardInput = source.path == kStandardInput;
    // Standard input and a streamed bundle are read from their start, without seeking.
    const bool seekable = !standardInput && !source.stream;
    shownName_ = standardInput ? std::string("standard input") : displayName(source.path);
    if (source.stream) {
        std::string message;
        stream_ = source.stream->open(message);
        if (!stream_) {
            warn(message, kExitUnreadable);
            return false;
        }
        in_ = stream_.get();
    } else if (!standardInput) {
        std::error_code error;
        const auto status = std::filesystem::status(source.path, error);
        if (!std::filesystem::exists(status)) {
            if (!source.mayBeMissing) {
                warn(shownName_ + ": no such file", kExitNotFound);
            }
            return false;
        }
        file_ = std::make_unique<std::ifstream>(source.path, std::ios::binary);
        if (!std::filesystem::is_regular_file(status) || !*file_) {
            file_.reset();
            warn(shownName_ + ": cannot be read", kExitUnreadable);
            return false;
        }
        in_ = file_.get();
    } else {
        in_ = &std::cin;
    }
    // What the file is, from its first bytes.
    head_.assign(kRecordStartBytes, '\0');
    in_->read(&head_[0], static_cast<std::streamsize>(head_.size()));
    head_.resize(static_cast<std::size_t>(in_->gcount()));
    if (in_->bad()) {
        endFile();
        warn(shownName_ + ": cannot be read", kExitUnreadable);
        return false;
    }
    in_->clear();
    const MarkCheck check = checkStart(head_);
    std::size_t textStart = 0;
    switch (check.mark) {
    case FileMark::kMissing:
    case FileMark::kEmpty: endFile(); return false;
    case FileMark::kUnreadable: endFile(); warn(shownName_ + ": cannot be read", kExitUnreadable); return false;
    case FileMark::kOtherEncoding:
        endFile();
        {
            char bytes[16];
            std::snprintf(bytes, sizeof bytes, "%02X %02X", static_cast<unsigned char>(head_[0]),
                          static_cast<unsigned char>(head_.size() > 1 ? head_[1] : 0));
            warn(shownName_ + ": not a UTF-16LE log but " + otherEncodingName(head_) + " (it begins with " + bytes +
                     "); not read",
                 kExitUnreadable);
        }
        return false;
    case FileMark::kTooShort:
    case FileMark::kForeign: {
        // A log saved again as UTF-8 (by an editor, say), with or without
        // its mark, that begins with a record: read as it is, line by line.
        const bool marked = head_.compare(0, kUtf8MarkBytes, kUtf8Mark) == 0;
        textStart = marked ? kUtf8MarkBytes : 0;
        const std::string_view first = std::string_view(head_).substr(textStart);
        if (first.size() < kRecordStartChars || first[0] < '0' || first[0] > '9' || first[1] < '0' ||
            first[1] > '9' || first[2] != '/') {
            endFile();
            skipForeign(standardInput ? std::filesystem::path(kStandardInput) : source.path, check);
            return false;
        }
        text_ = Text::kUtf8;
        break;
    }
    case FileMark::kUtf16Le:
    case FileMark::kBareUtf16Le:
        text_ = Text::kUtf16;
        textStart = check.textStart;
        break;
    }
    enterFile(source);
    // The live log of a pending backup goes on where the backup ends.
    std::uint64_t start = textStart;
    if (source.startAt > start) {
        start = source.startAt;
    }
    if (seekable && start != head_.size()) {
        head_.clear();
        in_->seekg(static_cast<std::streamoff>(start));
        if (!*in_) {
            endFile();
            warn(shownName_ + ": cannot be read", kExitUnreadable);
            return false;
        }
    } else {
        head_.erase(0, static_cast<std::size_t>(start));
    }
    if (!joinNext_) {
        decoder_.reset();
        utf8Pending_.clear();
        utf8Cr_ = false;
    }
    joinNext_ = false;
    runsOn_ = source.runsOn && text_ == Text::kUtf16;
    decoder_.stopAtUtf8(true);
    utf8AtLineStart_ = false;
    return true;
}

bool LogReader::readBlock() {
    if (in_ == nullptr) {
        return false;
    }
    // Section by section: a log re-saved as UTF-8 and then appended to by
    // the DLL in UTF-16LE (or the other way round) changes at a line's start.
    const auto feed = [&](const unsigned char* data, std::size_t size) {
        while (size != 0) {
            std::size_t taken = 0;
            if (text_ == Text::kUtf16) {
                taken = decoder_.feed(data, size);
                if (taken < size) {
                    decoder_.finish();
                    text_ = Text::kUtf8;
                    utf8AtLineStart_ = true;
                }
            } else {
                taken = splitUtf8(data, size);
                if (taken < size) {
                    if (!utf8Pending_.empty()) {
                        lines_.line(utf8Pending_);
                        utf8Pending_.clear();
                    }
                    text_ = Text::kUtf16;
                    decoder_.reset();
                    if (size - taken >= 2 && data[taken] == kUtf16LeMark[0] && data[taken + 1] == kUtf16LeMark[1]) {
                        taken += 2;
                    }
                }
            }
            data += taken;
            size -= taken;
        }
    };
    if (!head_.empty()) {
        feed(reinterpret_cast<const unsigned char*>(head_.data()), head_.size());
        head_.clear();
        return true;
    }
    // Read in large blocks (a read costs the same for more bytes) and decoded
    // in blocks of blockBytes_, those of a read of blockBytes_ as they were.
    if (bufferedAt_ == buffered_ && readEnd_ == ReadEnd::kMore) {
        buffer_.resize(std::max(blockBytes_, kReadBlockBytes));
        in_->read(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffered_ = static_cast<std::size_t>(std::max<std::streamsize>(in_->gcount(), 0));
        bufferedAt_ = 0;
        readEnd_ = in_->eof() ? ReadEnd::kEnd : !*in_ ? ReadEnd::kFailed : ReadEnd::kMore;
    }
    const std::size_t size = std::min(blockBytes_, buffered_ - bufferedAt_);
    if (size > 0) {
        feed(reinterpret_cast<const unsigned char*>(buffer_.data()) + bufferedAt_, size);
        bufferedAt_ += size;
    }
    if (size == blockBytes_ || readEnd_ == ReadEnd::kMore) {
        return true;
    }
    if (readEnd_ == ReadEnd::kFailed) {
        const std::string name = shownName_;
        endFile();
        warn(name + ": cannot be read", kExitUnreadable);
        return false;
    }
    endFile();
    return false;
}

void LogReader::endFile() {
    if (in_ == nullptr) {
        return;
    }
    if (runsOn_) {
        joinNext_ = true;  // the next file, its live log, goes on with the line begun
    } else if (text_ == Text::kUtf16) {
        decoder_.finish();
    } else if (text_ == Text::kUtf8 && !utf8Pending_.empty()) {
        lines_.line(utf8Pending_);
        utf8Pending_.clear();
    }
    runsOn_ = false;
    buffered_ = 0;
    bufferedAt_ = 0;
    readEnd_ = ReadEnd::kMore;
    decoder_.stopAtUtf8(false);  // a follower feeds the decoder as it is
    text_ = Text::kNone;
    in_ = nullptr;
    file_.reset();
    stream_.reset();
}

void LogReader::readWholeFile(const LogSource& source) {
    if (openFile(source)) {
        while (readBlock()) {
        }
    }
}

}  // namespace trelm
