#pragma once

#include "sources/SourceStream.h"

#include <filesystem>

namespace trelm {

// A single file's .gz, decompressed by libarchive as it is read: what the
// log holds is never written to the disk, so a bomb costs only the time to
// read it, and nothing is left behind however the run ends.
class GzipStream final : public SourceStream {
public:
    explicit GzipStream(std::filesystem::path bundle) : bundle_(std::move(bundle)) {}
    std::unique_ptr<std::istream> open(std::string& message) override;

    // Whether a bundle is a single file's .gz (not a .tar.gz or .tgz).
    static bool isSingleFile(const std::filesystem::path& bundle);

private:
    std::filesystem::path bundle_;
};

}  // namespace trelm
