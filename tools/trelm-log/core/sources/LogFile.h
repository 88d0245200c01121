#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace trelm {

// What the first bytes of a file say.
enum class FileMark {
    kUtf16Le,     // FF FE
    kBareUtf16Le, // no mark, but a record's timestamp in UTF-16LE: the writer
                  // empties the log when it makes a backup, and records may
                  // follow before anyone writes the mark again
    kEmpty,       // nothing yet
    kTooShort,    // a few bytes that may yet become a bare UTF-16LE log
    kOtherEncoding, // the mark of another Unicode encoding (UTF-32, UTF-16BE), or UTF-32 text
    kForeign,     // anything else
    kUnreadable,  // cannot be opened or read, or not a file
    kMissing,
};

struct MarkCheck {
    FileMark mark = FileMark::kMissing;
    unsigned char firstBytes[2] = {0, 0};
    std::size_t bytesSeen = 0;
    std::uint64_t textStart = 0;  // where the text begins: after the mark, if any
    bool isLog() const { return mark == FileMark::kUtf16Le || mark == FileMark::kBareUtf16Le; }
};
MarkCheck checkMark(const std::filesystem::path& path);
// The same from a file's first kRecordStartBytes (or fewer, at its end).
MarkCheck checkStart(const std::string& bytes);
// The encoding an kOtherEncoding start names, for the one line about it.
const char* otherEncodingName(const std::string& bytes);

// Reads a file from `offset` to its present end in blocks, handing each to
// `block`. Returns false when it cannot be opened or a read fails;
// `end` is the offset after the last byte handed over.
using BlockHandler = std::function<void(const unsigned char* data, std::size_t size)>;
bool readFrom(const std::filesystem::path& path, std::uint64_t offset, const BlockHandler& block, std::uint64_t& end);

// Up to `count` bytes at `offset`; fewer at the end of the file.
bool readBytes(const std::filesystem::path& path, std::uint64_t offset, std::size_t count, std::string& bytes);

// The size, or false when the file is not there.
bool fileSize(const std::filesystem::path& path, std::uint64_t& size);

// What tells one file from another under the same name (the volume and the
// file's number there); false when it cannot be had. A rotation empties the
// log and never moves it: another identity under its name is another file.
bool fileIdentity(const std::filesystem::path& path, std::uint64_t& identity);

// A path as UTF-8, for messages and output.
std::string displayName(const std::filesystem::path& path);

}  // namespace trelm
