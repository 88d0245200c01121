#pragma once

#include <cstddef>
#include <cstdint>

// The fixed names, texts and sizes of the log targets and their files.
namespace yarv::targets {

// Paths: every path operation works in a buffer of this many wide characters,
// terminator included, so a usable path has at most 259 characters.
constexpr std::size_t kPathBufferChars = 260;

constexpr wchar_t kFieldSeparator[] = L" | ";
constexpr wchar_t kInitialFileName[] = L"Yarv.log";

// Marker files in the temporary folder that lower the threshold.
constexpr wchar_t kTraceMarkerExtension[] = L".trace";
constexpr wchar_t kDebugMarkerExtension[] = L".debug";
constexpr wchar_t kFixedTraceMarker[] = L"qel.trace";
constexpr wchar_t kFixedDebugMarker[] = L"qel.debug";

// The log file: UTF-16LE behind its byte-order mark.
constexpr std::int32_t kEncodingUtf16Le = 1;
constexpr unsigned char kByteOrderMark[] = {0xFF, 0xFE};
constexpr unsigned char kLineEndBytes[] = {0x0D, 0x00, 0x0A, 0x00};
constexpr wchar_t kLineEnd[] = L"\r\n";

// Size limit and backups.
constexpr std::int64_t kRotationSizeBytes = 10485760;  // 10 MiB
constexpr std::size_t kCopyBlockBytes = 4096;
constexpr std::size_t kDateTimeBufferChars = 256;
constexpr wchar_t kBackupTimePicture[] = L"hh'-'mm'-'ss";
constexpr wchar_t kBackupDatePicture[] = L"M-d-yyyy";
constexpr unsigned long kUserDefaultLocale = 0x0400;

// Waiting for the file's named mutex.
constexpr unsigned long kInitializeWaitMs = 200;
constexpr unsigned long kRecordWaitMs = 5;
// After a wait times out, records only try the mutex without waiting for this long.
constexpr std::uint64_t kWaitBackoffMs = 1000;

// Size checks while writing run at most once per this many seconds of record time.
constexpr std::int64_t kSizeCheckIntervalSeconds = 3600;

// Records.
constexpr std::size_t kMessageBufferChars = 4096;  // declared to the formatter as 4095
constexpr std::size_t kTimestampBufferChars = 256;
constexpr std::size_t kTimestampChars = 21;
constexpr wchar_t kTimestampPicture[] = L"%x %X";
// What the timestamp shows for a time that has no local form.
constexpr wchar_t kUnconvertibleTime[] = L"00/00/00 00:00:00";

// Two base64url-encoded JSON objects joined by a dot open a JSON Web Token.
constexpr wchar_t kTokenStart[] = L"eyJ";
constexpr wchar_t kTokenSecondPart[] = L".eyJ";
constexpr wchar_t kTokenReplacement[] = L"Found access/device token. Log skipped.";

}  // namespace yarv::targets
