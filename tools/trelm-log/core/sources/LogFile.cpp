#include "sources/LogFile.h"

#include "ReaderConstants.h"

#include <fstream>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace trelm {

namespace {

// A record begins "MM/" (two digits and a slash), here as UTF-16LE.
bool fitsRecordStart(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size() && i < kRecordStartBytes; ++i) {
        const char c = bytes[i];
        const bool wanted = i % 2 == 1 ? c == '\0' : i == 4 ? c == '/' : c >= '0' && c <= '9';
        if (!wanted) {
            return false;
        }
    }
    return true;
}

}  // namespace

MarkCheck checkMark(const std::filesystem::path& path) {
    MarkCheck check;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        check.mark = FileMark::kMissing;
        return check;
    }
    std::string bytes;
    if (!std::filesystem::is_regular_file(status) || !readBytes(path, 0, kRecordStartBytes, bytes)) {
        check.mark = FileMark::kUnreadable;
        return check;
    }
    return checkStart(bytes);
}

const char* otherEncodingName(const std::string& bytes) {
    const auto at = [&](std::size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u; };
    if (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) return "UTF-32LE";
    if (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) return "UTF-32BE";
    if (at(0) == 0xFE && at(1) == 0xFF) return "UTF-16BE";
    if (at(1) == 0 && at(2) == 0 && at(3) == 0) return "UTF-32LE";
    return "UTF-32BE";
}

MarkCheck checkStart(const std::string& bytes) {
    MarkCheck check;
    const auto at = [&](std::size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0x100u; };
    check.bytesSeen = bytes.size() < 2 ? bytes.size() : 2;
    for (std::size_t i = 0; i < check.bytesSeen; ++i) {
        check.firstBytes[i] = static_cast<unsigned char>(bytes[i]);
    }
    const bool utf32Mark = (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) ||
                           (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF);
    // A record's first digit as UTF-32, either way round.
    const bool utf32Text = (at(0) >= '0' && at(0) <= '9' && at(1) == 0 && at(2) == 0 && at(3) == 0) ||
                           (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) >= '0' && at(3) <= '9');
    if (bytes.empty()) {
        check.mark = FileMark::kEmpty;
    } else if (utf32Mark || utf32Text || (at(0) == 0xFE && at(1) == 0xFF)) {
        check.mark = FileMark::kOtherEncoding;
    } else if (bytes.size() >= 2 && check.firstBytes[0] == kUtf16LeMark[0] && check.firstBytes[1] == kUtf16LeMark[1]) {
        check.mark = FileMark::kUtf16Le;
        check.textStart = sizeof kUtf16LeMark;
    } else if (fitsRecordStart(bytes)) {
        check.mark = bytes.size() >= kRecordStartBytes ? FileMark::kBareUtf16Le : FileMark::kTooShort;
    } else {
        check.mark = FileMark::kForeign;
    }
    return check;
}

namespace {

// The file opened for reading at `offset`.
bool openAt(const std::filesystem::path& path, std::uint64_t offset, std::ifstream& file) {
    file.open(path, std::ios::binary);
    if (file) {
        file.seekg(static_cast<std::streamoff>(offset));
    }
    return static_cast<bool>(file);
}

}  // namespace

bool readFrom(const std::filesystem::path& path, std::uint64_t offset, const BlockHandler& block, std::uint64_t& end) {
    end = offset;
    std::ifstream file;
    if (!openAt(path, offset, file)) {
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
    std::ifstream file;
    if (!openAt(path, offset, file)) {
        return false;
    }
    bytes.resize(count);
    file.read(&bytes[0], static_cast<std::streamsize>(count));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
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

bool fileIdentity(const std::filesystem::path& path, std::uint64_t& identity) {
#ifdef _WIN32
    // Shared every way and without access rights: a writer at work is not disturbed.
    const HANDLE file = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    struct Closed {
        HANDLE handle;
        ~Closed() { ::CloseHandle(handle); }
    } closed{file};
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = ::GetFileInformationByHandle(file, &information) != 0;
    identity = (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32 | information.nFileIndexLow) ^
               (static_cast<std::uint64_t>(information.dwVolumeSerialNumber) << 48);
    return known;
#else
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return false;
    }
    identity = static_cast<std::uint64_t>(status.st_ino) ^ (static_cast<std::uint64_t>(status.st_dev) << 48);
    return true;
#endif
}

std::string displayName(const std::filesystem::path& path) {
    try {
        return path.u8string();
    } catch (const std::exception&) {
        return path.filename().string();
    }
}

}  // namespace trelm
