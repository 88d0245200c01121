#pragma once

#include "logformat/LogFormat.h"
#include "logformat/LogTime.h"

#include <cstddef>
#include <cstdint>

// The fixed names, texts and sizes of the log reader.
namespace trelm {

constexpr char kProgramName[] = "trelm-log";

// Where the log is looked for when no folder or file is named.
#ifdef _WIN32
constexpr char kDefaultFolderText[] = "the temporary folder";
#else
constexpr char kDefaultFolderText[] = "the current folder";
#endif

// The log's own names, record shape and byte-order mark: logformat/LogFormat.h.

// A log without its mark is known by the start of its first record, "MM/",
// which takes this many bytes in UTF-16LE.
constexpr std::size_t kRecordStartBytes = 6;

// Reading: the block size of every read, and the length at which a line
// that never ends is cut, so that memory stays bounded.
constexpr std::size_t kReadBlockBytes = 128 * 1024;
constexpr std::size_t kMaxLineBytes = 4 << 20;

// Following: how often the live file is looked at, the bytes before the read
// position that must still be there for the file to count as unchanged, and
// how long a rotation's backup is waited for before giving up on it.
constexpr unsigned kDefaultPollMs = 250;
constexpr std::size_t kContinuityBytes = 4096;
constexpr unsigned kBackupWaitMs = 5000;
// The first bytes of the live file that must still be there too (the first
// record's time to the millisecond, its ids and the start of its message),
// so that an emptied log that grew past the read position again, or a new
// one, is never taken for the one read.
constexpr std::size_t kHeadBytes = 512;
// Lines of the live file whose hashes are kept, to find where a log cut back
// goes on (8 bytes a line; a live log holds about 30,000 lines when rotated).
constexpr std::size_t kMaxLineHashes = 1u << 20;
// Times the backups are listed again when the live file was rotated while
// it was being started, before the next look takes over.
constexpr unsigned kStartRounds = 20;
// Listings of the folder made until two in a row agree, at most.
constexpr unsigned kListingRounds = 5;

// How far back from the end the newest record is looked for, per step, and
// how far into a backup its first record, which says where it stands among
// the others when the clock or the zone moved.
constexpr std::size_t kNewestRecordProbeBytes = 64 * 1024;
constexpr std::size_t kFirstRecordProbeBytes = 64 * 1024;

// A backup that the live log still begins with is told by this many bytes
// at its start and at its end, where the log holds them (as the DLL tells
// it), among this many of the newest backups.
constexpr std::size_t kPendingCheckBytes = 4096;
constexpr std::size_t kPendingCandidates = 64;

// Before any record's time: where the lines before a file's first record stand.
constexpr LogTime kEarliestTime = -(LogTime(1) << 60);

// The input that stands for standard input.
constexpr char kStandardInput[] = "-";

// What marks a line that is not a record in the text output.
constexpr char kNotARecordMark[] = "[not a record] ";

// Message kinds: what stands for each masked part of a message, the length
// from which a run of hex digits is an id and a run of letters and digits a
// token, and the words after which a number is kept (an error code).
constexpr char kMaskNumber[] = "#";
constexpr char kMaskPayload[] = "<\xE2\x80\xA6>";
constexpr char kMaskText[] = "\xE2\x80\xA6";
constexpr char kMaskPath[] = "<path>";
constexpr std::size_t kMaskHexIdChars = 8;
constexpr std::size_t kMaskTokenChars = 20;
constexpr char kKeptCodeBefore[] = "error code ";
// A masked text is cut here (at a whole character), so that a kind costs
// at most this much however long its messages.
constexpr std::size_t kMaskedMessageBytes = 512;

// Kinds are kept up to this many (records of further kinds are counted),
// each with its first message up to this length and its pids up to this
// many; --stats lists this many kinds, the most severe and frequent.
constexpr std::size_t kKindLimit = 20000;
constexpr std::size_t kKindExampleBytes = 400;
constexpr std::size_t kKindPidLimit = 16;
constexpr std::size_t kKindPidBytes = 64;
constexpr std::size_t kStatsKinds = 10;

// -n may ask for at most this many lines; they are held until the end.
constexpr std::size_t kLastLinesCeiling = 10000000;

// Records of several processes are put in time order within this much log
// time (writers reach the file through one mutex, a few milliseconds
// apart), holding at most this many lines meanwhile.
constexpr LogTime kReorderWindowMs = 50;
constexpr std::size_t kReorderHeldLimit = 20000;
// Lines held are dropped from their queue's store once this many (and as
// many as it still holds) are handed on.
constexpr std::size_t kHeldCompactLines = 256;
// A machine of a merged timeline holds a block's lines at a time.
constexpr std::size_t kMergedBlockBytes = 16 * 1024;

// Process instances: per pid this many instances are listed, for this many
// pids; versions are kept up to this many, each with this many processes named.
constexpr std::size_t kInstanceSpanLimit = 16;
constexpr std::size_t kInstanceThreadsKept = 8;
constexpr std::size_t kInstancePidLimit = 10000;
constexpr std::size_t kVersionLimit = 100;
constexpr std::size_t kVersionProcessLimit = 32;
constexpr std::size_t kVersionBytes = 64;
// The banner that names the DLL's version.
constexpr char kBuildVersionStart[] = "Build Version - ";

// A log saved again as UTF-8 begins with this mark, or right away with a
// record's "MM/".
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
constexpr std::size_t kUtf8MarkBytes = 3;
constexpr std::size_t kRecordStartChars = 3;

// Bundles (.zip, .gz, .tar.gz): the size of a read, and the most a bundle
// may unpack to, in bytes and entries.
constexpr std::size_t kBundleBlockBytes = 64 * 1024;
constexpr std::uint64_t kBundleByteLimit = 8ull << 30;
constexpr std::size_t kBundleEntryLimit = 100000;
// A bomb is told by how much more it unpacks to than it is: past the first
// kBundleRatioFloor written, a bundle may unpack to at most kBundleRatioLimit
// times the bytes read of it (our logs compress about 30 times), so that a
// bomb is refused with at most the floor and a block written, far below a
// gibibyte, whatever the size bound. Refused entries are named up to this many.
constexpr std::uint64_t kBundleRatioFloor = 256ull << 20;
constexpr std::uint64_t kBundleRatioLimit = 250;
constexpr std::size_t kBundleRefusedShown = 10;
// The prefix of a bundle's temporary folder.
constexpr char kBundleFolderPrefix[] = "trelm-log-bundle-";

// A folder of per-machine folders is looked into this many levels deep.
constexpr unsigned kNestedFolderDepth = 3;

// Exit codes.
enum ExitCode : int {
    kExitOk = 0,
    kExitFileSkipped = 1,  // something was read, but a file was not UTF-16LE
    kExitUsage = 2,        // bad option, bad time, bad pattern
    kExitNotFound = 3,     // a folder or file named does not exist
    kExitUnreadable = 4,   // a file exists but cannot be read
    kExitOutput = 5,       // the --html file cannot be written
    kExitNoLog = 6,        // a folder looked in holds no log (and nothing waits for one)
};

}  // namespace trelm
