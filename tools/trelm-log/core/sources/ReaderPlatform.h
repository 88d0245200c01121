#pragma once

#include "logformat/LogTime.h"
#include "sources/SourceStream.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace trelm {

// What the reader needs from the system it runs on; the rest is portable.
class ReaderPlatform {
public:
    virtual ~ReaderPlatform() = default;
    // Where the log is looked for when no input is named (UTF-8).
    virtual std::string defaultFolder() = 0;
    // Whether standard output is a terminal that shows colour.
    virtual bool outputIsTerminal() = 0;
    // Whether the NO_COLOR convention asks for no colour.
    virtual bool noColourRequested() = 0;
    // Waits between two looks at a followed file; false ends following.
    virtual bool pause(unsigned milliseconds) = 0;
    // The local time now, on the log's clock: what relative --since and
    // --until count from.
    virtual LogTime localNow() = 0;
    // Unix time now, in milliseconds, and the local time of a Unix time with
    // the offset from UTC that held then (daylight saving time included):
    // "-2h" is two real hours back, whatever the clock did meanwhile. By
    // default the local time is taken as UTC.
    virtual std::int64_t unixNowMs();
    virtual LogTime localTimeAt(std::int64_t unixMs);
    // Unpacks a bundle (.zip, .gz, .tar.gz, .tgz) for reading: the folder
    // it went into, or for one file's .gz that file. False with a one-line
    // `message` when it cannot be; a build without the library says to
    // unpack it first. `notes`: one line per entry left out.
    virtual bool unpackBundle(const std::filesystem::path& bundle, std::filesystem::path& unpacked,
                              std::string& message, std::vector<std::string>& notes);
    // A single file's .gz read as it is decompressed, nothing of it written;
    // null where the build cannot (it is then unpacked, or refused).
    virtual std::shared_ptr<SourceStream> streamOf(const std::filesystem::path& bundle);
};

// Whether a file's name is that of a bundle.
bool isBundleName(const std::filesystem::path& path);

// What a build that cannot unpack bundles says of one.
std::string unpackFirstMessage(const std::filesystem::path& bundle);

}  // namespace trelm
