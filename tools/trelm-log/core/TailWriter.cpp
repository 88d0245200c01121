/*
 * Keeps the last lines in a ring until release, then replays them to the inner writer and passes
 * later calls straight through. Each held line carries an index into the list of files seen, so
 * the replay can announce the right group and file ahead of it.
 */
#include "TailWriter.h"

namespace trelm {

void TailWriter::hold(std::string_view line, bool isRecord) {
    const std::size_t file = files_.empty() ? 0 : files_.size() - 1;
    if (ring_.size() < count_) {
        ring_.push_back(Held{std::string(line), isRecord, file});
        return;
    }
    // The ring is full, so next_ is the oldest line. With room for three, a fourth line overwrites
    // slot 0 and next_ becomes 1, so the replay starts at the second line.
    Held& slot = ring_[next_];
    slot.line.assign(line.data(), line.size());
    slot.isRecord = isRecord;
    slot.file = file;
    next_ = (next_ + 1) % count_;
    ++leftOut_;
}

void TailWriter::record(const LogRecord& record, std::string_view line) {
    if (released_) {
        inner_.record(record, line);
    } else {
        hold(line, true);
    }
}

void TailWriter::otherLine(std::string_view line) {
    if (released_) {
        inner_.otherLine(line);
    } else {
        hold(line, false);
    }
}

void TailWriter::fileChanged(std::string_view name) {
    if (released_) {
        inner_.fileChanged(name);
    } else if (files_.empty() || files_.back().name != name || files_.back().group != group_) {
        files_.push_back(File{std::string(name), group_});
    }
}

void TailWriter::groupChanged(std::string_view group) {
    if (released_) {
        inner_.groupChanged(group);
    } else {
        // Only remembered here; the next file named takes it along.
        group_ = std::string(group);
    }
}

void TailWriter::release() {
    if (released_) {
        return;
    }
    released_ = true;
    // No file has this index, so the first line replayed announces its file.
    std::size_t shownFile = static_cast<std::size_t>(-1);
    std::string shownGroup;
    const auto enter = [&](const File& file) {
        if (file.group != shownGroup) {
            shownGroup = file.group;
            inner_.groupChanged(shownGroup);
        }
        inner_.fileChanged(file.name);
    };
    for (std::size_t i = 0; i < ring_.size(); ++i) {
        // Before the ring has filled up next_ is still 0, so this order holds for a partly filled
        // ring too.
        const Held& held = ring_[(next_ + i) % ring_.size()];
        if (!files_.empty() && held.file != shownFile) {
            shownFile = held.file;
            enter(files_[held.file]);
        }
        // A line held as a record was one when it was split; split it again
        // where it now is.
        if (held.isRecord && parseRecord(held.line, record_)) {
            inner_.record(record_, held.line);
        } else {
            inner_.otherLine(held.line);
        }
    }
    // A follower goes on in the last file read.
    if (!files_.empty() && shownFile != files_.size() - 1) {
        enter(files_.back());
    }
    ring_.clear();
    ring_.shrink_to_fit();
    files_.clear();
}

void TailWriter::finished() {
    // Does nothing if the lines were already released.
    release();
    inner_.finished();
}

}  // namespace trelm
