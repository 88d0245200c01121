/*
 * Unpacks one archive through libarchive into a fresh TempTree and hands back its folder or, for a
 * single compressed file, that file. Each entry's name passes safeRelativePath, then its type and
 * declared size are checked, and its path is registered with the tree before anything is created.
 * An entry refused for its name or type becomes a note and the loop goes on, while a broken
 * archive, a crossed limit or a file that cannot be created ends the call with a message. The tree
 * joins trees_ only on success, so a failed return destroys it together with what was unpacked.
 */
#include "BundleUnpacker.h"

#include "ReaderConstants.h"
#include "sources/LogFile.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>

namespace trelm {
namespace {

namespace fs = std::filesystem;

// Freeing the reader also closes the bundle, so the early returns in unpack need no cleanup of
// their own.
struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveReader = std::unique_ptr<archive, ArchiveFree>;

// The entry's name as a path below the folder, or empty when it is not one.
fs::path safeRelativePath(std::string_view name) {
    // Rebuilds the name part by part, dropping empty and "." parts: "a//./b.log" becomes a/b.log.
    // "/etc/x" is refused at its empty first part, "a/../b" at "..", and "C:\x" at the colon. A
    // name with nothing left, such as "" or "./", also gives the empty path that unpack refuses.
    fs::path relative;
    std::size_t start = 0;
    for (;;) {
        // Both slashes separate parts on every platform, so "logs\..\x" cannot hide its ".."
        // inside what would otherwise be one file name.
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

// `end` must be lower case, since only `text` is folded: "LOG.GZ" ends with ".gz". Only ASCII
// letters are folded, whatever the locale.
bool endsWith(const std::string& text, const char* end) {
    const std::string_view tail(end);
    if (text.size() < tail.size()) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const char c = text[text.size() - tail.size() + i];
        if ((c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) != tail[i]) return false;
    }
    return true;
}

// Makes the folders of `relative` below the tree's root, each said before it is made.
bool makeFolders(TempTree& tree, const fs::path& relative) {
    // Walks down one level at a time, so each new folder is registered separately and after its
    // parent, which lets removal in reverse order find it empty. A folder that exists is not
    // registered again, a file standing in its place gives false, and an empty `relative` succeeds
    // at once.
    fs::path at = tree.root();
    for (const auto& part : relative) {
        at /= part;
        std::error_code error;
        if (fs::is_directory(at, error)) {
            continue;
        }
        tree.willMake(at, true);
        if (!fs::create_directory(at, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace

BundleUnpacker::BundleUnpacker(fs::path tempParent) : tempParent_(std::move(tempParent)) {}

bool BundleUnpacker::unpack(const fs::path& bundle, fs::path& unpacked, std::string& message,
                            std::vector<std::string>& notes) {
    const std::string shownName = displayName(bundle);
    std::error_code tempError;
    const fs::path parent = tempParent_.empty() ? fs::temp_directory_path(tempError) : tempParent_;
    // The handlers come before the folder, so that a signal arriving just after its creation
    // already finds them in place.
    TempTree::removeOnSignals();
    auto tree = std::make_unique<TempTree>();
    if (tempError || !tree->create(parent, kBundleFolderPrefix)) {
        message = shownName + ": no temporary folder to unpack it into";
        return false;
    }
    // Whatever happens below, the tree goes when the unpacker does (or now, on refusal).
    TempTree& files = *tree;
    const fs::path folder = files.root();

    ArchiveReader reader(archive_read_new());
    archive* a = reader.get();
    archive_read_support_filter_all(a);
    archive_read_support_format_zip(a);
    archive_read_support_format_tar(a);
    // The raw format accepts any data at all, so it is enabled only for names like "trelm.log.gz".
    // With it, a damaged "logs.tar.gz" could pass as one plain file. A ".tgz" name does not end in
    // ".gz" and needs no exception.
    const bool singleFile = endsWith(shownName, ".gz") && !endsWith(shownName, ".tar.gz");
    if (singleFile) {
        archive_read_support_format_raw(a);
    }
    if (archive_read_open_filename(a, bundle.c_str(), kBundleBlockBytes) != ARCHIVE_OK) {
        message = shownName + ": cannot be unpacked (" + archive_error_string(a) + ")";
        return false;
    }
    // Counts this bundle's bytes over all its files. It never exceeds kBundleByteLimit, because a
    // block that would cross the limit returns first; the subtraction in the declared-size check
    // therefore cannot wrap.
    std::uint64_t bytes = 0;
    std::size_t entries = 0;
    std::vector<std::string> refused;
    std::size_t refusedCount = 0;
    fs::path onlyFile;
    std::size_t fileCount = 0;
    archive_entry* entry = nullptr;
    // Counts every refusal but keeps text only for the first kBundleRefusedShown, so an archive
    // full of bad names cannot make the notes grow without bound.
    const auto refuse = [&](const std::string& name, const char* why) {
        if (++refusedCount <= kBundleRefusedShown) {
            refused.push_back(shownName + ": '" + name + "' not unpacked: " + why);
        }
    };
    for (;;) {
        const int next = archive_read_next_header(a, &entry);
        if (next == ARCHIVE_EOF) {
            break;
        }
        // ARCHIVE_WARN still delivers a usable entry; other results end the unpacking.
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN) {
            message = shownName + ": cannot be unpacked (" + archive_error_string(a) + ")";
            return false;
        }
        // Folders and refused entries count too, so a bundle of nothing but those still meets the
        // limit.
        if (++entries > kBundleEntryLimit) {
            message = shownName + ": holds more than " + std::to_string(kBundleEntryLimit) + " entries; unpack it first";
            return false;
        }
        // Asked of the reader rather than taken from singleFile, since a .gz may turn out to hold
        // a tar, whose entries have names of their own.
        const bool raw = archive_format(a) == ARCHIVE_FORMAT_RAW;
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const char* plain = archive_entry_pathname(entry);
        std::string name = raw ? displayName(bundle.filename()) : utf8 != nullptr ? utf8 : plain != nullptr ? plain : "";
        if (raw) {
            // Raw data carries no entry name, so the bundle's own is used without its last three
            // characters: "trelm.log.gz" gives "trelm.log". A bundle called just ".gz" leaves an
            // empty name, which is refused below.
            name.resize(name.size() - 3);  // the file the .gz was made of
        }
        const fs::path relative = safeRelativePath(name);
        const auto type = archive_entry_filetype(entry);
        if (relative.empty()) {
            refuse(name, "its name is absolute, climbs out of the bundle or names a drive");
            continue;
        }
        // A symbolic link made here could lead a later entry out of the folder, although that
        // entry's name looks harmless.
        if (!raw && type != AE_IFREG && type != AE_IFDIR) {
            refuse(name, type == AE_IFLNK ? "it is a link" : "it is not a file");
            continue;
        }
        if (!raw && type == AE_IFDIR) {
            makeFolders(files, relative);
            continue;
        }
        // A size the entry declares past the bound is refused before a byte of it is written.
        if (archive_entry_size_is_set(entry) &&
            static_cast<std::uint64_t>(archive_entry_size(entry)) > kBundleByteLimit - bytes) {
            message = shownName + ": unpacks to more than " + std::to_string(kBundleByteLimit >> 30) +
                      " GiB; unpack it first";
            return false;
        }
        const fs::path target = folder / relative;
        if (!makeFolders(files, relative.parent_path())) {
            message = shownName + ": cannot be unpacked into " + displayName(folder);
            return false;
        }
        files.willMake(target, false);
        // An entry that repeats an earlier name replaces that file, but the bytes of both count
        // toward the limit.
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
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
            // Bounded before it is written: by size, and past the floor by how
            // much more it unpacks to than was read of it.
            const std::uint64_t after = bytes + size;
            // Filter -1 counts the compressed bytes read from the bundle so far, across all
            // entries; at least 1 is used to avoid dividing by zero. With 300 MiB unpacked from 2
            // MiB read, the ratio is 150, and fractions are dropped.
            const auto packed = static_cast<std::uint64_t>(std::max<la_int64_t>(archive_filter_bytes(a, -1), 1));
            if (after > kBundleByteLimit) {
                message = shownName + ": unpacks to more than " + std::to_string(kBundleByteLimit >> 30) +
                          " GiB; unpack it first";
                return false;
            }
            if (after > kBundleRatioFloor && after / packed > kBundleRatioLimit) {
                message = shownName + ": unpacks to more than " + std::to_string(kBundleRatioLimit) +
                          " times its size (a bomb?); refused after " + std::to_string(after >> 20) + " MiB";
                return false;
            }
            out.write(static_cast<const char*>(block), static_cast<std::streamsize>(size));
            bytes = after;
            written_ += size;
        }
        if (!out) {
            message = shownName + ": cannot be unpacked into " + displayName(folder);
            return false;
        }
        ++fileCount;
        onlyFile = target;
    }
    // Assigned only on success, so a bundle that fails leaves the caller's notes as they were.
    notes = refused;
    if (refusedCount > kBundleRefusedShown) {
        notes.push_back(shownName + ": " + std::to_string(refusedCount - kBundleRefusedShown) +
                        " more entries not unpacked");
    }
    unpacked = singleFile && fileCount == 1 ? onlyFile : folder;
    // The tree's address is registered for the signal handler, so the vector holds pointers: its
    // growth must not move a tree. Keeping it here also keeps the path in `unpacked` valid while
    // the unpacker lives.
    trees_.push_back(std::move(tree));
    return true;
}

}  // namespace trelm
