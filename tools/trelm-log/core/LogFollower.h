#pragma once

#include "LogReader.h"
#include "LogSources.h"
#include "ReaderPlatform.h"

#include <cstdint>
#include <map>
#include <string>

namespace trelm {

// Reads the live log to its end and then keeps reading what is appended, as
// `tail -f` does. The log is rotated by copying it to a dated backup and
// emptying it; when the live file shrinks (or its bytes before the read
// position change), what was written between the last read and the copy is
// read from the new backup, from the same position, before the live file is
// read again from its start. No record is missed or shown twice.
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
    bool unchangedSinceLastRead(std::uint64_t size);
    void followRotation();
    bool continuesWhatWasRead(const LogSource& backup);
    std::vector<LogSource> newBackups();
    void know(const std::filesystem::path& backup);
    void remember(const unsigned char* data, std::size_t size);

    LogReader& reader_;
    const SourceList& sources_;
    ReaderPlatform& platform_;
    unsigned pollMs_;

    bool started_ = false;       // the live file's mark has been seen
    bool warnedForeign_ = false;
    std::uint64_t offset_ = 0;   // bytes of the live file read so far, mark included
    std::string tail_;           // the last bytes read before offset_
    // The backups seen, with their size then: a backup that a rotation which
    // could not empty the log goes on writing later counts as new again.
    std::map<std::filesystem::path, std::uint64_t> knownBackups_;
};

}  // namespace trelm
