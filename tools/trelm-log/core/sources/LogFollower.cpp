#include "sources/LogFollower.h"

#include "ReaderConstants.h"

#include <algorithm>

namespace trelm {

LogFollower::LogFollower(LogReader& reader, const SourceList& sources, ReaderPlatform& platform, unsigned pollMs)
    : reader_(reader), sources_(sources), platform_(platform), pollMs_(pollMs) {
    for (const auto& backup : sources_.backupsAtStart) {
        know(backup);
    }
}

void LogFollower::know(const std::filesystem::path& backup) {
    std::uint64_t size = 0;
    fileSize(backup, size);
    knownBackups_[backup] = size;
}

namespace {

constexpr std::uint64_t kHashStart = 14695981039346656037ull;  // FNV-1a, 64 bits
constexpr std::uint64_t kHashFactor = 1099511628211ull;

}  // namespace

void LogFollower::remember(const unsigned char* data, std::size_t size) {
    // Kept from the bytes handed to the decoder itself, so that they always
    // describe what was read, whatever the file holds by now.
    const std::uint64_t at = offset_;
    if (at < kHeadBytes) {
        const std::size_t wanted = static_cast<std::size_t>(kHeadBytes - at);
        head_.append(reinterpret_cast<const char*>(data), std::min(wanted, size));
    }
    if (size >= kContinuityBytes) {
        tail_.assign(reinterpret_cast<const char*>(data + size - kContinuityBytes), kContinuityBytes);
    } else {
        tail_.append(reinterpret_cast<const char*>(data), size);
        if (tail_.size() > kContinuityBytes) {
            tail_.erase(0, tail_.size() - kContinuityBytes);
        }
    }
    offset_ += size;
    // A line ends with the code unit 0A 00.
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char byte = data[i];
        lineHash_ = (lineHash_ ^ byte) * kHashFactor;
        if (oddByte_ && byte == 0 && lastByte_ == '\n') {
            if (lineHashes_.size() < kMaxLineHashes) {
                lineHashes_.push_back(lineHash_);
            } else {
                lineHashesWhole_ = false;
            }
            lineHash_ = kHashStart;
        }
        lastByte_ = byte;
        oddByte_ = !oddByte_;
    }
}

void LogFollower::forget() {
    started_ = false;
    offset_ = 0;
    tail_.clear();
    head_.clear();
    lineHashes_.clear();
    lineHash_ = kHashStart;
    lineHashesWhole_ = true;
    lastByte_ = 0;
    oddByte_ = false;
}

bool LogFollower::startLiveFile() {
    const MarkCheck check = checkMark(sources_.live);
    switch (check.mark) {
    case FileMark::kMissing:
    case FileMark::kEmpty:
    case FileMark::kTooShort: return false;
    case FileMark::kUnreadable:
        if (!warnedForeign_) {
            reader_.warn(displayName(sources_.live) + ": cannot be read", kExitUnreadable);
            warnedForeign_ = true;
        }
        return false;
    case FileMark::kOtherEncoding:
    case FileMark::kForeign:
        // The writer moves such a file aside when it next opens the log and
        // starts a new one, which is read from then on.
        if (!warnedForeign_) {
            reader_.skipForeign(sources_.live, check);
            warnedForeign_ = true;
        }
        return false;
    case FileMark::kUtf16Le:
    case FileMark::kBareUtf16Le: break;
    }
    reader_.enterFile(sources_.live);
    reader_.decoder().reset();
    forget();
    offset_ = check.textStart;
    tail_.assign(reinterpret_cast<const char*>(kUtf16LeMark), static_cast<std::size_t>(check.textStart));
    head_ = tail_;
    started_ = true;
    hasLiveIdentity_ = fileIdentity(sources_.live, liveIdentity_);
    warnedForeign_ = false;
    return true;
}

void LogFollower::readLiveOn() {
    // A rotation may empty the file and fill it again between two reads: a
    // block counts as read from the file read so far only if the file still
    // begins as it did (the block's first bytes with it) once it is read.
    // Otherwise it is not used, and the next look follows the rotation.
    std::string block;
    std::string start;
    for (;;) {
        if (!readBytes(sources_.live, offset_, kReadBlockBytes, block) || block.empty()) {
            return;  // a file that went away between two looks is looked at again
        }
        std::string expected = head_;
        if (expected.size() < kHeadBytes && expected.size() == offset_) {
            expected.append(block, 0, std::min(kHeadBytes - expected.size(), block.size()));
        }
        if (!readBytes(sources_.live, 0, expected.size(), start) || start != expected) {
            return;
        }
        const auto* data = reinterpret_cast<const unsigned char*>(block.data());
        reader_.decoder().feed(data, block.size());
        remember(data, block.size());
        if (block.size() < kReadBlockBytes) {
            return;
        }
    }
}

bool LogFollower::knowsWhatItRead() const {
    // A whole first line (its time to the millisecond, its ids) or the whole
    // head: less, a mark alone most of all, begins every backup alike.
    return !lineHashes_.empty() || head_.size() >= kHeadBytes;
}

bool LogFollower::readNewBackups(const std::string& liveStart) {
    bool any = false;
    for (const auto& backup : newBackups()) {
        // The live file's own copy, its rotation not done: read in the live
        // file, and read on from in the backup once the live file is emptied.
        if (beginsLike(backup.path, liveStart)) {
            break;
        }
        if (!waitUntilReadable(backup.path)) {
            return any;
        }
        any = true;
        const auto known = knownBackups_.find(backup.path);
        if (known != knownBackups_.end() && known->second != 0) {
            // Read before and grown since (a rotation went on writing it):
            // what it gained.
            reader_.enterFile(backup.path);
            reader_.decoder().reset();
            std::uint64_t end = 0;
            if (!reader_.readOn(backup.path, known->second, end)) {
                reader_.warn(displayName(backup.path) + ": cannot be read", kExitUnreadable);
            }
            reader_.decoder().finish();
        } else {
            reader_.readWholeFile(backup);
        }
        know(backup.path);
    }
    return any;
}

void LogFollower::readPresent() {
    // A rotation since the inputs were listed left its backup, older than
    // all that the live file holds now.
    startLiveAfterBackups();
    reader_.output().flush();
}

bool LogFollower::beginsAsRead(const std::filesystem::path& path) {
    std::string bytes;
    return readBytes(path, 0, head_.size(), bytes) && bytes == head_;
}

bool LogFollower::holdsWhatWasReadLast(const std::filesystem::path& path) {
    std::string bytes;
    const std::uint64_t at = offset_ - tail_.size();
    return readBytes(path, at, tail_.size(), bytes) && bytes == tail_;
}

std::vector<LogSource> LogFollower::newBackups() {
    // A listing made while rotations rename files beside it may miss one:
    // the folder is listed until two listings in a row agree.
    const auto samePaths = [](const std::vector<LogSource>& a, const std::vector<LogSource>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const LogSource& x, const LogSource& y) { return x.path == y.path; });
    };
    std::vector<LogSource> listed = backupsInFolder(sources_.folder, sources_.liveStem);
    for (unsigned round = 0; round < kListingRounds; ++round) {
        std::vector<LogSource> again = backupsInFolder(sources_.folder, sources_.liveStem);
        const bool agree = samePaths(again, listed);
        listed = std::move(again);
        if (agree) {
            break;
        }
    }
    std::vector<LogSource> fresh;
    for (const auto& backup : listed) {
        const auto known = knownBackups_.find(backup.path);
        std::uint64_t size = 0;
        if (known == knownBackups_.end() || (fileSize(backup.path, size) && size != known->second)) {
            fresh.push_back(backup);
        }
    }
    return fresh;
}

bool LogFollower::liveBeginsLike(const std::filesystem::path& backup) {
    std::string liveStart;
    readBytes(sources_.live, 0, kHeadBytes, liveStart);
    return beginsLike(backup, liveStart);
}

bool LogFollower::beginsLike(const std::filesystem::path& backup, const std::string& liveStart) {
    // Alike as far as both go; a mark alone (or nothing) tells nothing, and
    // counts as alike, so that nothing is read on a guess.
    std::string backupStart;
    if (!readBytes(backup, 0, kHeadBytes, backupStart)) {
        return false;
    }
    const std::size_t both = std::min(backupStart.size(), liveStart.size());
    return both <= sizeof kUtf16LeMark || backupStart.compare(0, both, liveStart, 0, both) == 0;
}

bool LogFollower::tellsFilesApart(const std::string& start) {
    // Its first whole line (time to the millisecond, ids, message) or the whole head.
    if (start.size() >= kHeadBytes) {
        return true;
    }
    for (std::size_t i = 0; i + 1 < start.size(); i += 2) {
        if (start[i] == '\n' && start[i + 1] == '\0') {
            return true;
        }
    }
    return false;
}

bool LogFollower::startLiveAfterBackups() {
    // The live file's start is taken before the backups are listed: any
    // backup of records older than it is named by then. Should the live file
    // begin otherwise once it is started (rotated meanwhile), all is looked
    // at again, before anything of it is shown.
    for (unsigned round = 0; round < kStartRounds; ++round) {
        std::string start;
        readBytes(sources_.live, 0, kHeadBytes, start);
        readNewBackups(start);
        if (!tellsFilesApart(start) || !startLiveFile()) {
            return false;  // too little yet to tell it from the next: the next look
        }
        std::string now;
        if (readBytes(sources_.live, 0, start.size(), now) && now == start) {
            readLiveOn();
            return true;
        }
        forget();
    }
    return false;
}

bool LogFollower::waitUntilReadable(const std::filesystem::path& backup) {
    std::string bytes;
    for (unsigned waited = 0; !readBytes(backup, 0, 1, bytes) && waited < kBackupWaitMs; waited += pollMs_) {
        std::error_code error;
        if (!std::filesystem::exists(backup, error) || !platform_.pause(pollMs_)) {
            return std::filesystem::exists(backup, error) ? false : true;
        }
    }
    return true;
}

void LogFollower::followRotation() {
    // The copy is written under a temporary name and then given its dated
    // name, which may happen after the live file is emptied: wait for it.
    std::vector<LogSource> fresh = newBackups();
    for (unsigned waited = 0; fresh.empty() && waited < kBackupWaitMs; waited += pollMs_) {
        if (!platform_.pause(pollMs_)) {
            return;
        }
        fresh = newBackups();
    }
    if (fresh.empty()) {
        reader_.decoder().finish();
        reader_.warn(displayName(sources_.live) +
                         ": the log was emptied and no new backup of it appeared; records written just before "
                         "may be missing",
                     kExitOk);
    }
    // The newest copy of what was read goes on from the read position; older
    // new backups are earlier copies of the same file (a copy that was not
    // followed by emptying it), all read already; newer ones come from later
    // rotations and are read whole.
    std::size_t continuation = fresh.size();
    if (started_ && !knowsWhatItRead()) {
        reader_.decoder().reset();  // the part of a line read is in a backup, read whole
    }
    for (std::size_t i = fresh.size(); started_ && knowsWhatItRead() && i-- > 0;) {
        if (beginsAsRead(fresh[i].path) && holdsWhatWasReadLast(fresh[i].path)) {
            continuation = i;
            break;
        }
    }
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        const LogSource& backup = fresh[i];
        // Older ones that begin alike are earlier copies of the same file
        // (one not followed by emptying it), read already; any other was
        // not read, and is read whole.
        if (continuation < fresh.size() && i < continuation && beginsAsRead(backup.path)) {
            know(backup.path);
            continue;
        }
        // A backup named before its rotation's last step, whose records the
        // live file still holds: they are read there, and it stays new, so
        // that once the live file is emptied it is read on from there.
        if (i != continuation && liveBeginsLike(backup.path)) {
            break;
        }
        // A rotation holds its backup while it copies (here, a rename needs
        // it alone): it is waited for rather than passed over.
        if (!waitUntilReadable(backup.path)) {
            return;
        }
        if (i == continuation) {
            reader_.enterFile(backup.path);
            std::uint64_t end = 0;
            if (!reader_.readOn(backup.path, offset_, end)) {
                reader_.warn(displayName(backup.path) + ": cannot be read", kExitUnreadable);
            }
        }
        // What was held back was the last of the old file: given out as it is.
        reader_.decoder().finish();
        if (i != continuation) {
            reader_.readWholeFile(backup);
        }
        know(backup.path);  // as read: should it grow later, what it gains is new
    }
    reader_.decoder().finish();
    forget();
    startLiveAfterBackups();
}

bool LogFollower::readOnAfterCut(std::uint64_t size) {
    // The same log (it begins as read), cut back and perhaps written on: its
    // lines that hash as those read were shown; it goes on after them.
    std::vector<std::uint64_t> read;
    read.swap(lineHashes_);
    const bool whole = lineHashesWhole_;
    const std::uint64_t textStart = head_.size() >= 2 && static_cast<unsigned char>(head_[0]) == kUtf16LeMark[0] &&
                                            static_cast<unsigned char>(head_[1]) == kUtf16LeMark[1]
                                        ? sizeof kUtf16LeMark
                                        : 0;
    std::size_t matched = 0;
    std::uint64_t resumeAt = textStart;
    std::uint64_t position = textStart;
    std::uint64_t hash = kHashStart;
    bool odd = false;
    unsigned char last = 0;
    bool differs = false;
    std::uint64_t end = 0;
    readFrom(
        sources_.live, textStart,
        [&](const unsigned char* data, std::size_t count) {
            for (std::size_t i = 0; i < count && !differs; ++i) {
                hash = (hash ^ data[i]) * kHashFactor;
                ++position;
                if (odd && data[i] == 0 && last == '\n') {
                    if (matched < read.size() && read[matched] == hash) {
                        ++matched;
                        resumeAt = position;
                    } else {
                        differs = true;
                    }
                    hash = kHashStart;
                }
                last = data[i];
                odd = !odd;
            }
        },
        end);
    const std::string name = displayName(sources_.live);
    reader_.decoder().reset();  // a torn line held back is read again from the file
    std::string head = head_;
    forget();
    started_ = true;
    head_ = head.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(head.size(), resumeAt)));
    readBytes(sources_.live, resumeAt > kContinuityBytes ? resumeAt - kContinuityBytes : 0,
              static_cast<std::size_t>(std::min<std::uint64_t>(resumeAt, kContinuityBytes)), tail_);
    offset_ = resumeAt;
    lineHashes_.assign(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(matched));
    if (!whole && matched == read.size()) {
        reader_.warn(name + ": the log was cut back to " + std::to_string(size) +
                         " bytes; too many lines were read to tell which are new, so records from byte " +
                         std::to_string(resumeAt) + " on may be shown again",
                     kExitOk);
    } else {
        reader_.warn(name + ": the log was cut back to " + std::to_string(size) +
                         " bytes; reading on from its first line not shown before",
                     kExitOk);
    }
    readLiveOn();
    return true;
}

void LogFollower::poll() {
    if (!started_ || !knowsWhatItRead()) {
        // Nothing of the live file is read, or too little to tell it from
        // the next one (a mark alone, a part of its first line, held back):
        // rotations since the last look left backups older than all it holds
        // now. It is started again.
        reader_.decoder().reset();
        forget();
        startLiveAfterBackups();
        reader_.output().flush();
        return;
    }
    std::uint64_t size = 0;
    if (!fileSize(sources_.live, size)) {
        return;  // moved aside or deleted: a new one is started by the next writer
    }
    // The file read, as long as it begins as read and still holds the bytes
    // before the read position; an emptied one that grew again begins with
    // other records.
    const bool sameStart = size >= head_.size() && beginsAsRead(sources_.live);
    if (sameStart && size >= offset_ && holdsWhatWasReadLast(sources_.live)) {
        if (size > offset_) {
            readLiveOn();
        }
    } else if (sameStart && newBackups().empty()) {
        readOnAfterCut(size);
    } else if (replacedWithoutBackup()) {
        // Another file under its name (moved in, made anew): no rotation's
        // backup is coming, so it is read from its start at once.
        reader_.decoder().finish();
        reader_.warn(displayName(sources_.live) +
                         ": the log was replaced by another file; reading that one from its start (records "
                         "written to the old one since the last look may be missing)",
                     kExitOk);
        forget();
        startLiveAfterBackups();
    } else {
        followRotation();
    }
    reader_.output().flush();
}

bool LogFollower::replacedWithoutBackup() {
    std::uint64_t identity = 0;
    return hasLiveIdentity_ && fileIdentity(sources_.live, identity) && identity != liveIdentity_ &&
           newBackups().empty();
}

void LogFollower::run() {
    while (platform_.pause(pollMs_)) {
        poll();
    }
}

}  // namespace trelm
