#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace trelm {

// Unpacks the bundles customers send (.zip, .tar.gz, .tgz, and a single
// file's .gz) into temporary folders of its own, removed when it goes.
// An archive's names are never trusted: a name that is absolute, climbs
// with "..", names a drive or is a link is not unpacked, and a bundle that
// would unpack to more than kBundleByteLimit or kBundleEntryLimit entries
// is refused.
class BundleUnpacker {
public:
    BundleUnpacker() = default;
    ~BundleUnpacker();
    BundleUnpacker(const BundleUnpacker&) = delete;
    BundleUnpacker& operator=(const BundleUnpacker&) = delete;

    // The folder the bundle was unpacked into (or, for one file's .gz, that
    // file); false with a one-line `message` when it cannot be.
    bool unpack(const std::filesystem::path& bundle, std::filesystem::path& unpacked, std::string& message);

private:
    std::vector<std::filesystem::path> folders_;
};

}  // namespace trelm
