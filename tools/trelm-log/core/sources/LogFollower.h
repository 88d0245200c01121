#pragma once

#include "sources/LogReader.h"
#include "sources/LogSources.h"
#include "sources/ReaderPlatform.h"

#include <cstdint>
#include <map>
#include <string>

namespace trelm {

// Reads the live log to its end and then keeps reading what is appended, as
// `tail -f` does. The log is rotated by copying it to a dated backup and
// emptying it; the live file counts as the one read only while its first
// bytes, its bytes before the read position and its size say so. Otherwise
// what was written between the last read and the copy is read from the
// backup that holds what was read (its first bytes and those before the read
// position), from the same position, and later rotations' backups whole,
// before the live file is read again from its start. A log cut back and
// written on is read on from its first line not read before, found by the
// hashes of the lines read. No record is missed or shown twice; where that
// cannot be told, one line says so.
class LogFollower {
public:
    LogFollower(LogReader& reader, const SourceList& sources, ReaderPlatform& platform, unsigned pollMs);

    // The live file from its start to its present end; a last line without
    // its line end is held back.
    void readPresent();
    // One look at the live file: reads what was appended or follows a rotation.
    void poll();
    // Polls until the platform says to stop.
    void run();

private:
    bool startLiveFile();
    void readLiveOn();
    bool beginsAsRead(const std::filesystem::path& path);
    bool holdsWhatWasReadLast(const std::filesystem::path& path);
    bool liveBeginsLike(const std::filesystem::path& backup);
    bool waitUntilReadable(const std::filesystem::path& backup);
    void followRotation();
    // The live file is another file than the one started (no rotation moves
    // it) and no new backup is there.
    bool replacedWithoutBackup();
    bool readNewBackups(const std::string& liveStart);
    bool beginsLike(const std::filesystem::path& backup, const std::string& liveStart);
    static bool tellsFilesApart(const std::string& start);
    bool startLiveAfterBackups();
    bool knowsWhatItRead() const;
    bool readOnAfterCut(std::uint64_t size);
    std::vector<LogSource> newBackups();
    void know(const std::filesystem::path& backup);
    void remember(const unsigned char* data, std::size_t size);
    void forget();

    LogReader& reader_;
    const SourceList& sources_;
    ReaderPlatform& platform_;
    unsigned pollMs_;

    bool started_ = false;       // the live file's mark has been seen
    bool hasLiveIdentity_ = false;  // the live file's identity (fileIdentity) when it was started
    std::uint64_t liveIdentity_ = 0;
    bool warnedForeign_ = false;
    std::uint64_t offset_ = 0;   // bytes of the live file read so far, mark included
    std::string tail_;           // the last bytes read before offset_
    std::string head_;           // the first bytes of the live file, as read
    // A hash of each whole line read from the live file, in order, and of
    // the line begun; once there are too many, a cut can no longer be placed.
    std::vector<std::uint64_t> lineHashes_;
    std::uint64_t lineHash_ = 0;
    bool lineHashesWhole_ = true;
    unsigned char lastByte_ = 0;
    bool oddByte_ = false;       // the byte before was the first of a code unit
    // The backups seen, with their size then: a backup that a rotation which
    // could not empty the log goes on writing later counts as new again.
    std::map<std::filesystem::path, std::uint64_t> knownBackups_;
};

}  // namespace trelm
