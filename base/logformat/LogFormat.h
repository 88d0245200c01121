#pragma once

#include <cstddef>

// The shared log as every process that writes it and every reader of it
// knows it: its names, the shape of a record line, its encoding and its size
// limit. Writers and readers take these from here rather than spelling them
// again; the DLL takes the wide forms below, made from the same spellings.
namespace trelm {

// The shared log and its dated backups: "<stem> M-d-yyyy hh-mm-ss<extension>".
constexpr char kLogFileName[] = "Trelm.log";
constexpr char kLogStem[] = "Trelm";
constexpr char kLogExtension[] = ".log";

// A rotation copies the log under its name with this added, and calls its
// claim (a named kernel object) after the log's mutex with it too: a reader
// takes neither for the log or a backup.
constexpr char kRotationCopySuffix[] = ".rotating";

// A record line: ten fields joined by this separator; the message is
// everything after the ninth. Lines end in CR LF.
constexpr char kFieldSeparator[] = " | ";
constexpr std::size_t kFieldSeparatorChars = 3;
constexpr std::size_t kFieldCount = 10;
// MM/DD/YY HH:MM:SS, then a colon and three digits of milliseconds.
constexpr std::size_t kTimestampDateTimeChars = 17;
constexpr std::size_t kTimestampChars = kTimestampDateTimeChars + 4;
constexpr char kLineEnd[] = "\r\n";

// The file is UTF-16LE behind this byte-order mark.
constexpr unsigned char kUtf16LeMark[] = {0xFF, 0xFE};

// The size at which a writer copies the log to a dated backup and empties it.
constexpr long long kRotationSizeBytes = 10LL * 1024 * 1024;

// An ASCII text above as wide characters, terminator included, made at
// compile time from the one spelling.
template <std::size_t Chars>
struct WideAscii {
    wchar_t text[Chars];
};
template <std::size_t Chars>
constexpr WideAscii<Chars> widened(const char (&ascii)[Chars]) {
    WideAscii<Chars> wide{};
    for (std::size_t i = 0; i < Chars; ++i) {
        wide.text[i] = static_cast<wchar_t>(ascii[i]);
    }
    return wide;
}

constexpr auto kWideLogFileName = widened(kLogFileName);
constexpr auto kWideFieldSeparator = widened(kFieldSeparator);
constexpr auto kWideLineEnd = widened(kLineEnd);
constexpr auto kWideRotationCopySuffix = widened(kRotationCopySuffix);
static_assert(sizeof kFieldSeparator == kFieldSeparatorChars + 1);

}  // namespace trelm
