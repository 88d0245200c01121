#include "BundleUnpacker.h"

#include "LogFile.h"
#include "ReaderConstants.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdlib>
#include <fstream>
#include <memory>

namespace trelm {
namespace {

namespace fs = std::filesystem;

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveFree>;

// The entry's name as a path below the folder, or empty when it is not one.
fs::path safeRelativePath(std::string_view name) {
    fs::path relative;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find_first_of("/\\", start);
        const std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
        if (start == 0 && part.empty() && end != std::string_view::npos) {
            return fs::path();  // absolute
        }
        if (part == ".." || part.find(':') != std::string_view::npos) {
            return fs::path();  // climbs out, or names a drive or a stream
        }
        if (!part.empty() && part != ".") {
            relative /= fs::u8path(part);
        }
        if (end == std::string_view::npos) {
            return relative;
        }
        start = end + 1;
    }
}

bool endsWith(const std::string& text, const char* end) {
    const std::string_view tail(end);
    if (text.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const char c = text[text.size() - tail.size() + i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != tail[i]) return false;
    }
    return true;
}

}  // namespace

BundleUnpacker::~BundleUnpacker() {
    for (const auto& folder : folders_) {
        std::error_code error;
        fs::remove_all(folder, error);
    }
}

bool BundleUnpacker::unpack(const fs::path& bundle, fs::path& unpacked, std::string& message) {
    const std::string shownName = displayName(bundle);
    std::string pattern = (fs::temp_directory_path() / "trelm-log-bundle-XXXXXX").string();
    if (::mkdtemp(&pattern[0]) == nullptr) {
        message = shownName + ": no temporary folder to unpack it into";
        return false;
    }
    const fs::path folder(pattern);
    folders_.push_back(folder);

    ArchiveReader reader(archive_read_new());
    archive* a = reader.get();
    archive_read_support_filter_all(a);
    archive_read_support_format_zip(a);
    archive_read_support_format_tar(a);
    const bool singleFile = endsWith(shownName, ".gz") && !endsWith(shownName, ".tar.gz");
    if (singleFile) {
        archive_read_support_format_raw(a);
    }
    if (archive_read_open_filename(a, bundle.c_str(), kBundleBlockBytes) != ARCHIVE_OK) {
        message = shownName + ": cannot be unpacked (" + archive_error_string(a) + ")";
        return false;
    }
    std::uint64_t bytes = 0;
    std::size_t entries = 0;
    std::size_t refused = 0;
    fs::path onlyFile;
    std::size_t files = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        const int next = archive_read_next_header(a, &entry);
        if (next == ARCHIVE_EOF) {
            break;
        }
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN) {
            message = shownName + ": cannot be unpacked (" + archive_error_string(a) + ")";
            return false;
        }
        if (++entries > kBundleEntryLimit) {
            message = shownName + ": holds more than " + std::to_string(kBundleEntryLimit) + " entries; unpack it first";
            return false;
        }
        const bool raw = archive_format(a) == ARCHIVE_FORMAT_RAW;
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const char* plain = archive_entry_pathname(entry);
        std::string name = raw ? displayName(bundle.filename()) : utf8 != nullptr ? utf8 : plain != nullptr ? plain : "";
        if (raw) {
            name.resize(name.size() - 3);  // the file the .gz was made of
        }
        const fs::path relative = safeRelativePath(name);
        const auto type = archive_entry_filetype(entry);
        if (relative.empty() || (!raw && type != AE_IFREG && type != AE_IFDIR)) {
            ++refused;
            continue;
        }
        std::error_code error;
        if (!raw && type == AE_IFDIR) {
            fs::create_directories(folder / relative, error);
            continue;
        }
        fs::create_directories((folder / relative).parent_path(), error);
        std::ofstream out(folder / relative, std::ios::binary | std::ios::trunc);
        if (!out) {
            message = shownName + ": cannot be unpacked into " + displayName(folder);
            return false;
        }
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        for (;;) {
            const int read = archive_read_data_block(a, &block, &size, &offset);
            if (read == ARCHIVE_EOF) {
                break;
            }
            if (read != ARCHIVE_OK && read != ARCHIVE_WARN) {
                message = shownName + ": cannot be unpacked (" + archive_error_string(a) + ")";
                return false;
            }
            bytes += size;
            if (bytes > kBundleByteLimit) {
                message = shownName + ": unpacks to more than " + std::to_string(kBundleByteLimit >> 30) +
                          " GiB; unpack it first";
                return false;
            }
            out.write(static_cast<const char*>(block), static_cast<std::streamsize>(size));
        }
        if (!out) {
            message = shownName + ": cannot be unpacked into " + displayName(folder);
            return false;
        }
        ++files;
        onlyFile = folder / relative;
    }
    (void)refused;
    unpacked = singleFile && files == 1 ? onlyFile : folder;
    return true;
}

}  // namespace trelm
