#pragma once

#include "logformat/LogFormat.h"

#include <cstddef>
#include <cstdint>

// The fixed names, texts and sizes of the log targets and their files. The
// facts of the log's format are base/logformat's; only their wide forms are
// named here.
namespace yarv::targets {

// Paths: every path operation works in a buffer of this many wide characters,
// terminator included, so a usable path has at most 259 characters.
constexpr std::size_t kPathBufferChars = 260;

constexpr wchar_t kInitialFileName[] = L"Yarv.log";

// Marker files in the temporary folder that lower the threshold.
constexpr wchar_t kTraceMarkerExtension[] = L".trace";
constexpr wchar_t kDebugMarkerExtension[] = L".debug";
constexpr wchar_t kFixedTraceMarker[] = L"qel.trace";
constexpr wchar_t kFixedDebugMarker[] = L"qel.debug";

// Size limit and backups.
constexpr std::int64_t kRotationSizeBytes = trelm::kRotationSizeBytes;  // 10 MiB, as every reader knows it
// The copy is made without the mutex, in large blocks; what writers append
// meanwhile is caught up the same way, a few times at most, until no more
// than this is left for the last step under the mutex.
constexpr std::size_t kCopyBlockBytes = 1024 * 1024;
constexpr unsigned kCatchUpRounds = 4;
constexpr std::size_t kTailUnderMutexBytes = 64 * 1024;
// The copy is made under this name beside the log and takes its dated name
// once it holds all but the last tail; no backup pattern matches it. Whoever
// holds the rotation's claim of the same name overwrites what a copier that
// died left there.
constexpr const wchar_t* kRotationCopySuffix = trelm::kWideRotationCopySuffix.text;
// How much of a backup's start and end the log must still hold for the next
// backup to take only what follows it.
constexpr std::size_t kBackupEndCheckBytes = 4096;
// How many of the backups beside the log are looked at for those the log
// still begins with (see LogInBackups): each costs an open and a read of
// 4 KiB, outside the mutex.
constexpr std::size_t kLogInBackupsCandidates = 512;
// How many of them are looked at, under the mutex, for one that begins with
// the log's start, before a log without the mark is moved aside.
constexpr std::size_t kLogStartCandidates = 64;
// How much of such a backup is read first; the rest of its 4 KiB only when
// these agree, so that the look costs the mutex little.
constexpr std::size_t kBackupFirstLookBytes = 64;
// How far beyond where its length puts it a backup's end is looked for in
// the log (a line taken out of it), and the block in which a backup and the
// log are compared when its end is not there (a line typed at its end).
constexpr std::size_t kBackupEndSearchBytes = 256 * 1024;
constexpr std::size_t kBackupCompareBlockBytes = 64 * 1024;
// How many of a backup's last lines are looked past for its end in the log
// (lines a user typed at its end, after one taken out of it).
constexpr std::size_t kBackupTypedLinesLooked = 16;
// The most the last step copies under the mutex; with more than this come
// since the catching up, the backup is kept as it is, and the next rotation,
// soon, takes the rest.
constexpr std::int64_t kLastStepTailBytes = 1024 * 1024;
// Temporary copies are numbered after the first; the names of copiers that
// died are taken over once nobody holds them.
constexpr unsigned kRotationCopyNames = 16;
// A slice ends at the end of a line: looked for this far back from its bound.
constexpr std::size_t kSliceLineEndSearchBytes = 256 * 1024;
// After a copy that failed, the next attempt waits this much record time.
constexpr std::int64_t kRotationRetrySeconds = 60;
// A copy is begun only when the volume has room for it and this much more,
// which the writers' records meanwhile need: a full disk fails at once,
// without writing a partial copy first, and is tried again with the next
// size check.
constexpr std::uint64_t kDiskRoomMarginBytes = 1024 * 1024;
// A backup we have written is held open this long after, so that no writer
// of the older rule rotating within the same second copies over it.
constexpr std::uint64_t kBackupGuardMs = 2000;
// The pool lets go of them this long after their time, should no check come first.
constexpr std::uint64_t kGuardReleaseSlackMs = 100;
// A host that ends in the second of a backup it named waits for the next
// second, at most this long, looking this often.
constexpr std::uint64_t kSecondWaitBoundMs = 1000;
constexpr unsigned long kSecondWaitStepMs = 20;
// After a rotation that was held up (a log that could not be emptied, a last
// step that could not have the mutex, every name of this second taken, memory
// that ran out; and, or a mebibyte on if that comes first, another process's
// claim, a claim's name or a copy name that cannot be used), it is tried
// again this soon: it goes on from what is on disk, so a retry costs only
// what came since.
constexpr std::int64_t kRotationRetrySoonSeconds = 1;
// Past this size a rotation held up by what that rotation gets round (see
// HeldUpRotation) no longer waits for another process's claim.
constexpr std::int64_t kRotationWithoutClaimBytes = 2 * kRotationSizeBytes;
// Another process's claim holds a rotation up until the log has grown by
// this much since it was first seen (see HeldUpRotation).
constexpr std::int64_t kClaimPatienceBytes = 2 * 1024 * 1024;
// A held-up episode that lasted this long is said in a WARN record once it
// ends, as is every one that needed the rotation without the claim.
constexpr std::uint64_t kHeldUpNoticeMs = 2000;
// How long a rotation held up (by a full disk, another's copy) has the first
// claim on the volume's room: records that would take the room its copy
// needs wait in their queue meanwhile.
constexpr std::uint64_t kRoomForTheCopyMs = 60000;
// Said once a rotation that was held up is made: for how long, why, and how
// large the log had grown.
// The duration is "%lu ms" under a second, "%lu s" from then on.
constexpr wchar_t kRotationHeldUpFormat[] = L"The log's rotation was held up for %ls (%ls); the log had reached %lu MiB.";
constexpr wchar_t kDurationMsFormat[] = L"%lu ms";
constexpr wchar_t kDurationSecondsFormat[] = L"%lu s";
constexpr wchar_t kHeldUpByClaim[] = L"another process's rotation did not finish";
constexpr wchar_t kHeldUpByClaimName[] = L"the name of its claim was taken by an object of another kind";
constexpr wchar_t kHeldUpByCopyName[] = L"its temporary copy could not be made";
constexpr wchar_t kHeldUpByBackupHeld[] = L"a backup was held open by another program";
constexpr wchar_t kHeldUpByDiskFull[] = L"the disk was full";
constexpr wchar_t kHeldUpByMemory[] = L"the copy ran out of memory";
constexpr wchar_t kHeldUpByTruncation[] = L"the log could not be emptied";
constexpr wchar_t kHeldUpByMutex[] = L"its last step could not have the mutex";
constexpr wchar_t kHeldUpByNames[] = L"every backup name of the second was taken";
constexpr wchar_t kHeldUpByCopy[] = L"the copy failed";

// Waiting for the file's named mutex.
constexpr unsigned long kInitializeWaitMs = 200;
// A rotation's last step, on the thread pool, waits this long for the mutex
// (no host waits on it); when it cannot have it, its copy is dropped.
constexpr unsigned long kRotationFinishWaitMs = 1000;
constexpr unsigned long kRecordWaitMs = 5;
// After a wait times out, records only try the mutex without waiting for this long.
constexpr std::uint64_t kWaitBackoffMs = 1000;
// A mutex that could not be used (not created, a wait failed) is tried
// again this often; records meanwhile are dropped and counted.
constexpr std::uint64_t kMutexRetryMs = 60 * 1000;
// Records left queued by a busy file are tried again this long after, by
// the thread pool, should no host call come first.
constexpr unsigned long kDelayedRecordsRetryMs = 1000;
// A writer that has shown no progress for this long is looked at: a thread
// that has ended cannot keep the writer role.
constexpr std::uint64_t kWriterStaleMs = 50;
// Opens that meet a sharing violation (a peer checking the file) try again this often.
constexpr unsigned kSharingRetries = 5;
constexpr unsigned long kSharingRetryDelayMs = 1;
// All of them together take at most a record's wait.
constexpr std::uint64_t kSharingRetryBudgetMs = kRecordWaitMs;

// Size checks while writing: once per this many seconds of record time, and
// besides whenever this process has written this much since its last check.
constexpr std::int64_t kSizeCheckIntervalSeconds = 3600;
constexpr std::uint64_t kSizeCheckBytes = 1024 * 1024;
// A log found full at start-up is copied on the caller's thread this much at
// a time (a log at the limit and what one process adds before its check, in
// one call), into a backup named at once: a host that makes its calls and exits
// copies one slice, and the next one (or this one's next check) goes on from
// what is on disk. The host that copies the last slice empties the log.
constexpr std::int64_t kStartUpSliceBytes = kRotationSizeBytes + kSizeCheckBytes;

// Records waiting for the file. The bound holds about 20,000 records of the
// usual 200 bytes: seconds of the busiest host, and more than a thread in a
// tight loop makes while a rotation holds the file, so that neither a peer
// that holds the file a while nor a rotation costs a record in ordinary use;
// a hung peer costs a 32-bit host no more than 4 MiB. Past it the oldest
// records are dropped.
constexpr std::size_t kQueueBoundChars = 2 * 1024 * 1024;  // 4 MiB of UTF-16
// One mutex hold writes at most this much (a single larger record goes alone).
constexpr std::size_t kBatchChars = 128 * 1024;  // 256 KiB
// What the first writer to find the log read-only says in the new log it begins.
constexpr wchar_t kReadOnlyLogKeptFormat[] =
    L"The log file was read-only and could not be written: it is kept as \"%ls\", and this log was begun anew.";
// What this process's writer says once it may write again after dropping records.
constexpr wchar_t kDroppedRecordsFormat[] = L"The log file was busy: %lu records of this process were dropped.";
// The same when records were dropped while the disk had no room for them.
constexpr wchar_t kDiskFullRecordsFormat[] = L"%lu records of this process could not be written: the disk was full.";
// Said by the process whose wait found the log's mutex abandoned, once each time.
constexpr wchar_t kMutexAbandonedMessage[] = L"The log's mutex was abandoned: a process ended while it held it.";
// What the writer says once the mutex can be used again after it could not.
constexpr wchar_t kMutexRecoveredFormat[] =
    L"The log's mutex could not be used for %lu s: %lu records of this process were dropped.";

// Records.
constexpr std::size_t kMessageBufferChars = 4096;  // declared to the formatter as 4095
// What the timestamp shows for a time that has no local form.
constexpr wchar_t kUnconvertibleTime[] = L"00/00/00 00:00:00";
static_assert(sizeof kUnconvertibleTime / sizeof(wchar_t) == trelm::kTimestampDateTimeChars + 1);

// Two base64url-encoded JSON objects joined by a dot open a JSON Web Token.
constexpr wchar_t kTokenStart[] = L"eyJ";
constexpr wchar_t kTokenSecondPart[] = L".eyJ";
constexpr wchar_t kTokenReplacement[] = L"Found access/device token. Log skipped.";

}  // namespace yarv::targets
