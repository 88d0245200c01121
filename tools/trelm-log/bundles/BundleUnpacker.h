#pragma once

#include "TempTree.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace trelm {

// Unpacks the bundles customers send (.zip, .tar.gz, .tgz, and a single
// file's .gz) into temporary folders of its own (TempTree), removed when it
// goes or the process is ended by a signal. An archive's names are never
// trusted: a name that is absolute, climbs with "..", names a drive or is a
// link is not unpacked, and said; a bundle that would unpack to more than
// kBundleByteLimit or kBundleEntryLimit entries, or to more than
// kBundleRatioLimit times its size (a bomb), is refused before those bytes
// are written.
class BundleUnpacker {
public:
    // Folders are made in `tempParent`, the system's temporary folder when empty.
    explicit BundleUnpacker(std::filesystem::path tempParent = std::filesystem::path());
    BundleUnpacker(const BundleUnpacker&) = delete;
    BundleUnpacker& operator=(const BundleUnpacker&) = delete;

    // The folder the bundle was unpacked into (or, for one file's .gz, that
    // file); false with a one-line `message` when it cannot be. `notes`
    // gets one line per entry not unpacked (a count past kBundleRefusedShown).
    bool unpack(const std::filesystem::path& bundle, std::filesystem::path& unpacked, std::string& message,
                std::vector<std::string>& notes);
    // The bytes written for the bundles so far, refused ones included.
    std::uint64_t bytesWritten() const { return written_; }

private:
    std::filesystem::path tempParent_;
    std::vector<std::unique_ptr<TempTree>> trees_;
    std::uint64_t written_ = 0;
};

}  // namespace trelm
