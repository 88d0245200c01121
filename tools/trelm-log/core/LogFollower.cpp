#include "LogFollower.h"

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

void LogFollower::remember(const unsigned char* data, std::size_t size) {
    // Kept from the bytes handed to the decoder itself, so that it always
    // describes what was read, whatever the file holds by now.
    if (size >= kContinuityBytes) {
        tail_.assign(reinterpret_cast<const char*>(data + size - kContinuityBytes), kContinuityBytes);
        return;
    }
    tail_.append(reinterpret_cast<const char*>(data), size);
    if (tail_.size() > kContinuityBytes) {
        tail_.erase(0, tail_.size() - kContinuityBytes);
    }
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
    offset_ = check.textStart;
    tail_.assign(reinterpret_cast<const char*>(kUtf16LeMark), static_cast<std::size_t>(check.textStart));
    started_ = true;
    warnedForeign_ = false;
    return true;
}

void LogFollower::readLiveOn() {
    std::uint64_t end = offset_;
    const bool read = readFrom(
        sources_.live, offset_,
        [this](const unsigned char* data, std::size_t size) {
            reader_.decoder().feed(data, size);
            remember(data, size);
        },
        end);
    offset_ = end;
    (void)read;  // a file that went away between two looks is looked at again
}

void LogFollower::readPresent() {
    // A rotation since the inputs were listed left its backup, older than
    // all that the live file holds now.
    for (const auto& backup : newBackups()) {
        reader_.readWholeFile(backup);
        know(backup.path);
    }
    if (startLiveFile()) {
        readLiveOn();
    }
    reader_.output().flush();
}

bool LogFollower::unchangedSinceLastRead(std::uint64_t size) {
    if (size < offset_) {
        return false;
    }
    std::string bytes;
    const std::uint64_t at = offset_ - tail_.size();
    return readBytes(sources_.live, at, tail_.size(), bytes) && bytes == tail_;
}

std::vector<LogSource> LogFollower::newBackups() {
    std::vector<LogSource> fresh;
    for (const auto& backup : backupsInFolder(sources_.folder, sources_.liveStem)) {
        const auto known = knownBackups_.find(backup.path);
        std::uint64_t size = 0;
        if (known == knownBackups_.end() || (fileSize(backup.path, size) && size != known->second)) {
            fresh.push_back(backup);
        }
    }
    return fresh;
}

bool LogFollower::continuesWhatWasRead(const LogSource& backup) {
    // A copy of the live file as it was holds the bytes read last at the
    // same place; what follows them was not read yet.
    std::string bytes;
    const std::uint64_t at = offset_ - tail_.size();
    return readBytes(backup.path, at, tail_.size(), bytes) && bytes == tail_;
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
    for (std::size_t i = fresh.size(); started_ && i-- > 0;) {
        if (continuesWhatWasRead(fresh[i])) {
            continuation = i;
            break;
        }
    }
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        const LogSource& backup = fresh[i];
        if (continuation < fresh.size() && i < continuation) {
            know(backup.path);
            continue;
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
    started_ = false;
    offset_ = 0;
    tail_.clear();
    if (startLiveFile()) {
        readLiveOn();
    }
}

void LogFollower::poll() {
    if (!started_) {
        if (startLiveFile()) {
            readLiveOn();
        }
        reader_.output().flush();
        return;
    }
    std::uint64_t size = 0;
    if (!fileSize(sources_.live, size)) {
        return;  // moved aside or deleted: a new one is started by the next writer
    }
    if (!unchangedSinceLastRead(size)) {
        followRotation();
    } else if (size > offset_) {
        readLiveOn();
    }
    reader_.output().flush();
}

void LogFollower::run() {
    while (platform_.pause(pollMs_)) {
        poll();
    }
}

}  // namespace trelm
