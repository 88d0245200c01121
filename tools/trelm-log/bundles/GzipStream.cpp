/*
 * Decompresses a .gz while it is being read, without a temporary file. GzipStream::open sets up a
 * libarchive reader, moves it to its first header, which must happen before data can be read, and
 * confirms the gzip layer. The reader then passes into an ArchiveStream, whose ArchiveBuffer
 * fetches a block whenever the stream runs dry, so the bundle stays open as long as the stream
 * lives. Problems found in open give a null pointer and a message.
 */
#include "GzipStream.h"

#include "ReaderConstants.h"
#include "sources/LogFile.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>
#include <streambuf>
#include <vector>

namespace trelm {
namespace {

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

// The decompressed bytes, a block at a time. A read that fails throws,
// which the stream reading it takes as a failed read (badbit).
class ArchiveBuffer final : public std::streambuf {
public:
    explicit ArchiveBuffer(std::unique_ptr<archive, ArchiveFree> reader)
        : reader_(std::move(reader)), block_(kBundleBlockBytes) {}

protected:
    int_type underflow() override {
        if (gptr() < egptr()) {
            return traits_type::to_int_type(*gptr());
        }
        const la_ssize_t got = archive_read_data(reader_.get(), block_.data(), block_.size());
        if (got < 0) {
            throw std::runtime_error(archive_error_string(reader_.get()));
        }
        if (got == 0) {
            return traits_type::eof();
        }
        // Only the bytes received become readable: after a block of 10, the eleventh read comes
        // back here.
        setg(block_.data(), block_.data(), block_.data() + got);
        // to_int_type turns the byte 0xFF into 255, which keeps it distinct from eof.
        return traits_type::to_int_type(*gptr());
    }

private:
    std::unique_ptr<archive, ArchiveFree> reader_;
    std::vector<char> block_;
};

class ArchiveStream final : public std::istream {
public:
    explicit ArchiveStream(std::unique_ptr<archive, ArchiveFree> reader)
        : std::istream(nullptr), buffer_(std::move(reader)) {
        // The base class is constructed before buffer_, so it starts with no buffer and gets it
        // here. Setting it also clears the badbit that the null buffer caused.
        rdbuf(&buffer_);
    }

private:
    ArchiveBuffer buffer_;
};

bool endsWithIgnoringCase(const std::string& text, std::string_view end) {
    if (text.size() < end.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        const char c = text[text.size() - end.size() + i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != end[i]) return false;
    }
    return true;
}

}  // namespace

bool GzipStream::isSingleFile(const std::filesystem::path& bundle) {
    const std::string name = displayName(bundle.filename());
    return endsWithIgnoringCase(name, ".gz") && !endsWithIgnoringCase(name, ".tar.gz");
}

std::unique_ptr<std::istream> GzipStream::open(std::string& message) {
    std::unique_ptr<archive, ArchiveFree> reader(archive_read_new());
    archive* a = reader.get();
    // One file's bytes: only gzip, and no archive format but the raw one,
    // so that a file of zeros is not taken for an empty tar.
    archive_read_support_filter_gzip(a);
    archive_read_support_format_raw(a);
    archive_entry* entry = nullptr;
    if (archive_read_open_filename(a, bundle_.c_str(), kBundleBlockBytes) != ARCHIVE_OK ||
        archive_read_next_header(a, &entry) != ARCHIVE_OK) {
        // Reaching the end at the first header is not ARCHIVE_OK either and may leave no error
        // text, hence the fallback.
        const char* why = archive_error_string(a);
        message = displayName(bundle_) + ": cannot be unpacked (" + (why != nullptr ? why : "no data") + ")";
        return nullptr;
    }
    // Uncompressed data also opens without error in the raw format, so a plain file renamed to .gz
    // is caught only here.
    if (archive_filter_code(a, 0) != ARCHIVE_FILTER_GZIP) {
        message = displayName(bundle_) + ": cannot be unpacked (not gzip data)";
        return nullptr;
    }
    return std::make_unique<ArchiveStream>(std::move(reader));
}

}  // namespace trelm
