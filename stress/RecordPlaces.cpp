/*
 * Keeps one byte of places per record number and writer, filled by `see` while the files are read
 * and summed up by `result` once all are read. Just the last file of each number is remembered, so
 * all records of one file must be seen before those of the next.
 */
#include "RecordPlaces.h"

namespace stress {

namespace {

// A record's places: the backups it is in (counted up to 3), and whether the live log holds it.
constexpr std::uint8_t kBackupCount = 3;
// The bit just above the two-bit count: a record in one backup and the live log holds 1 + 4 = 5,
// which `filesOf` turns into 2 files.
constexpr std::uint8_t kInLive = 4;

unsigned filesOf(std::uint8_t places) { return (places & kBackupCount) + ((places & kInLive) != 0 ? 1 : 0); }

}  // namespace

void RecordPlaces::see(const std::wstring& tag, unsigned n, std::size_t fileIndex, bool backup) {
    Seen& seen = writers_[tag];
    ++seen.found;
    if (n >= seen.lastFile.size()) {
        seen.lastFile.resize(n + 1, 0);
        seen.files.resize(n + 1, 0);
    }
    const auto file = static_cast<std::uint32_t>(fileIndex + 1);
    if (seen.lastFile[n] == file) {
        ++seen.repeated;
        return;
    }
    seen.lastFile[n] = file;
    std::uint8_t& places = seen.files[n];
    if (!backup) {
        places |= kInLive;
    } else if ((places & kBackupCount) < kBackupCount) {
        // Stopping at 3 keeps the count from carrying into the `kInLive` bit.
        ++places;
    }
}

RecordPlaces::Writer RecordPlaces::result(const std::wstring& tag, unsigned written) const {
    Writer writer;
    const auto found = writers_.find(tag);
    if (found == writers_.end()) {
        writer.missing = written;
        writer.missingLast = written;
        return writer;
    }
    const Seen& seen = found->second;
    writer.found = seen.found;
    writer.repeated = seen.repeated;
    for (std::size_t n = 0; n < seen.files.size(); ++n) {
        const unsigned files = filesOf(seen.files[n]);
        writer.missing += n < written && files == 0 ? 1 : 0;
        writer.doubled += files >= 2 ? 1 : 0;
        writer.inTwoBackups += (seen.files[n] & kBackupCount) >= 2 ? 1 : 0;
        writer.tripled += files >= 3 ? 1 : 0;
    }
    // The vectors end at the highest number seen, so later numbers are added here: with 10 written
    // and 7 the highest seen, 2 more are missing.
    if (written > seen.files.size()) {
        writer.missing += written - seen.files.size();
    }
    for (std::size_t n = written; n > 0 && (n > seen.files.size() || filesOf(seen.files[n - 1]) == 0); --n) {
        ++writer.missingLast;
    }
    return writer;
}

std::vector<std::wstring> RecordPlaces::tags() const {
    std::vector<std::wstring> tags;
    for (const auto& entry : writers_) {
        tags.push_back(entry.first);
    }
    return tags;
}

}  // namespace stress
