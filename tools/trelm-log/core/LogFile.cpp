/*
 * Gives access to log files on disk: it classifies a file by its first two bytes, passes it on in
 * blocks from an offset, or fetches a short range. Each call opens the path anew and keeps nothing
 * between calls, so the end that readFrom reports can serve as the offset of a later call.
 */
#include "LogFile.h"

#include "ReaderConstants.h"

#include <fstream>
#include <vector>

namespace trelm {

MarkCheck checkMark(const std::filesystem::path& path) {
    MarkCheck check;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        check.mark = FileMark::kMissing;
        return check;
    }
    std::string bytes;
    if (!readBytes(path, 0, 2, bytes)) {
        check.mark = FileMark::kUnreadable;
        return check;
    }
    check.bytesSeen = bytes.size();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        check.firstBytes[i] = static_cast<unsigned char>(bytes[i]);
    }
    // Both bytes of the mark are needed: a file of one byte is foreign, even if that byte begins
    // the mark.
    if (bytes.empty()) {
        check.mark = FileMark::kEmpty;
    } else if (bytes.size() == 2 && check.firstBytes[0] == kUtf16LeMark[0] && check.firstBytes[1] == kUtf16LeMark[1]) {
        check.mark = FileMark::kUtf16Le;
    } else {
        check.mark = FileMark::kForeign;
    }
    return check;
}

bool readFrom(const std::filesystem::path& path, std::uint64_t offset, const BlockHandler& block, std::uint64_t& end) {
    // Set before anything can fail, and advanced only after a block was handed over, so even on
    // failure it tells where the delivered bytes end.
    end = offset;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    file.seekg(static_cast<std::streamoff>(offset));
    if (!file) {
        return false;
    }
    std::vector<char> buffer(kReadBlockBytes);
    for (;;) {
        file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize got = file.gcount();
        if (got > 0) {
            block(reinterpret_cast<const unsigned char*>(buffer.data()), static_cast<std::size_t>(got));
            end += static_cast<std::uint64_t>(got);
        }
        // A short last read sets the fail bit together with the end-of-file bit, so the end must
        // be tested first and the bytes handed on before either test.
        if (file.eof()) {
            return true;
        }
        if (!file) {
            return false;
        }
    }
}

bool readBytes(const std::filesystem::path& path, std::uint64_t offset, std::size_t count, std::string& bytes) {
    bytes.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    file.seekg(static_cast<std::streamoff>(offset));
    if (!file) {
        return false;
    }
    bytes.resize(count);
    file.read(&bytes[0], static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    // Fewer bytes than asked for is no failure: two asked of a one-byte file give true and one
    // byte, which checkMark relies on.
    return !file.bad();
}

bool fileSize(const std::filesystem::path& path, std::uint64_t& size) {
    std::error_code error;
    const auto found = std::filesystem::file_size(path, error);
    if (error) {
        return false;
    }
    size = static_cast<std::uint64_t>(found);
    return true;
}

std::string displayName(const std::filesystem::path& path) {
    try {
        return path.u8string();
    } catch (const std::exception&) {
        // A name that cannot be converted to UTF-8 is shown without its folder, in the narrow
        // encoding.
        return path.filename().string();
    }
}

}  // namespace trelm
