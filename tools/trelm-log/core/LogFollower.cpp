#include "LogFollower.h"

#include "ReaderConstants.h"

#include <algorithm>

namespace trelm {

LogFollower::LogFollower(LogReader& reader, const SourceList& sources, ReaderPlatform& platform, unsigned pollMs)
    : reader_(reader), sources_(sources), platform_(platform), pollMs_(pollMs) {
    knownBackups_.insert(sources_.backupsAtStart.begin(), sources_.backupsAtStart.end());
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
        knownBackups_.insert(backup.path);
        reader_.readWholeFile(backup);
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
        if (knownBackups_.count(backup.path) == 0) {
            fresh.push_back(backup);
        }
    }
    return fresh;
}

void LogFollower::readRotatedPart(const LogSource& backup, bool continuesLive) {
    knownBackups_.insert(backup.path);
    if (continuesLive) {
        // The backup is a copy of the live file as it was: the lines not read
        // yet begin where reading stopped, in the middle of a line perhaps.
        std::string bytes;
        const std::uint64_t at = offset_ - tail_.size();
        if (readBytes(backup.path, at, tail_.size(), bytes) && bytes == tail_) {
            std::uint64_t end = 0;
            if (!reader_.readOn(backup.path, offset_, end)) {
                reader_.warn(displayName(backup.path) + ": cannot be read", kExitUnreadable);
            }
            reader_.decoder().finish();
            return;
        }
        // Not the copy of what was read: it is read as a whole, after the
        // line that was held back.
        reader_.decoder().finish();
    }
    reader_.readWholeFile(backup);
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
    bool first = true;
    for (const auto& backup : fresh) {
        reader_.enterFile(backup.path);
        readRotatedPart(backup, first && started_);
        first = false;
    }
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
