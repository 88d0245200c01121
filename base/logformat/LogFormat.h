#pragma once

#include <cstddef>

// The shared log as every process that writes it and every reader of it
// knows it: its names, the shape of a record line, its encoding and its size
// limit. Readers take these from here rather than spelling them again.
namespace trelm {

// The shared log and its dated backups: "<stem> M-d-yyyy hh-mm-ss<extension>".
constexpr char kLogFileName[] = "Trelm.log";
constexpr char kLogStem[] = "Trelm";
constexpr char kLogExtension[] = ".log";

// A record line: ten fields joined by this separator; the message is
// everything after the ninth. Lines end in CR LF.
constexpr char kFieldSeparator[] = " | ";
constexpr std::size_t kFieldSeparatorChars = 3;
constexpr std::size_t kFieldCount = 10;
constexpr std::size_t kTimestampChars = 21;  // MM/DD/YY HH:MM:SS:mmm
constexpr char kLineEnd[] = "\r\n";

// The file is UTF-16LE behind this byte-order mark.
constexpr unsigned char kUtf16LeMark[] = {0xFF, 0xFE};

// The size at which a writer copies the log to a dated backup and empties it.
constexpr long long kRotationSizeBytes = 10LL * 1024 * 1024;

}  // namespace trelm
