#include "records/TailWriter.h"

namespace trelm {

void TailWriter::hold(std::string_view line, bool isRecord, const RecordOrigin& origin) {
    const std::size_t file = file_;
    if (ring_.size() < count_) {
        ring_.push_back(Held{std::string(line), isRecord, file, origin});
        return;
    }
    Held& slot = ring_[next_];
    slot.line.assign(line.data(), line.size());
    slot.isRecord = isRecord;
    slot.file = file;
    slot.origin = origin;
    next_ = (next_ + 1) % count_;
    ++leftOut_;
}

void TailWriter::record(const LogRecord& record, std::string_view line, const RecordOrigin& origin) {
    if (released_) {
        inner_.record(record, line, origin);
    } else {
        hold(line, true, origin);
    }
}

void TailWriter::otherLine(std::string_view line) {
    if (released_) {
        inner_.otherLine(line);
    } else {
        hold(line, false, RecordOrigin());
    }
}

void TailWriter::fileChanged(std::string_view name) {
    if (released_) {
        inner_.fileChanged(name);
    } else {
        auto found = fileNumbers_.find(name);
        if (found == fileNumbers_.end()) {
            found = fileNumbers_.emplace(std::string(name), files_.size()).first;
            files_.emplace_back(name);
        }
        file_ = found->second;
    }
}

void TailWriter::release() {
    if (released_) {
        return;
    }
    released_ = true;
    std::size_t shownFile = static_cast<std::size_t>(-1);
    const auto enter = [&](const std::string& file) { inner_.fileChanged(file); };
    for (std::size_t i = 0; i < ring_.size(); ++i) {
        const Held& held = ring_[(next_ + i) % ring_.size()];
        if (!files_.empty() && held.file != shownFile) {
            shownFile = held.file;
            enter(files_[held.file]);
        }
        // A line held as a record was one when it was split; split it again
        // where it now is.
        if (held.isRecord && parseRecord(held.line, record_)) {
            inner_.record(record_, held.line, held.origin);
        } else {
            inner_.otherLine(held.line);
        }
    }
    // A follower goes on in the last file read.
    if (!files_.empty() && shownFile != file_) {
        enter(files_[file_]);
    }
    ring_.clear();
    ring_.shrink_to_fit();
    files_.clear();
    fileNumbers_.clear();
}

void TailWriter::finished() {
    release();
    inner_.finished();
}

}  // namespace trelm
