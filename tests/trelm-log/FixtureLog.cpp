#include "FixtureLog.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <stdexcept>

namespace trelm_test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    for (unsigned attempt = 0;; ++attempt) {
        path_ = fs::temp_directory_path() /
                ("trelm-log-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
        if (fs::create_directory(path_)) {
            return;
        }
        if (attempt > 100) {
            throw std::runtime_error("no test folder");
        }
    }
}

TempFolder::~TempFolder() {
    std::error_code error;
    fs::remove_all(path_, error);
}

std::string recordLine(const RecordFields& f) {
    const std::string s = " | ";
    return f.time + s + "[" + f.level + "]" + s + f.pid + s + f.tag + s + f.channel + s + f.component + s + f.text5 +
           s + f.text6 + s + f.tid + s + f.message;
}

std::string codeUnit(unsigned unit) {
    std::string bytes;
    bytes.push_back(static_cast<char>(unit & 0xFF));
    bytes.push_back(static_cast<char>(unit >> 8));
    return bytes;
}

std::string utf16le(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char lead = static_cast<unsigned char>(utf8[i]);
        unsigned c = lead;
        std::size_t length = 1;
        if (lead >= 0xF0) {
            c = lead & 0x07;
            length = 4;
        } else if (lead >= 0xE0) {
            c = lead & 0x0F;
            length = 3;
        } else if (lead >= 0xC0) {
            c = lead & 0x1F;
            length = 2;
        }
        for (std::size_t k = 1; k < length; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        i += length;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += codeUnit(0xD800 + (c >> 10));
            out += codeUnit(0xDC00 + (c & 0x3FF));
        } else {
            out += codeUnit(c);
        }
    }
    return out;
}

std::string logBytes(const std::vector<std::string>& lines, bool withMark) {
    std::string bytes = withMark ? std::string(kMark, 2) : std::string();
    for (const auto& line : lines) {
        bytes += utf16le(line);
        bytes.append(kLineEnd16, 4);
    }
    return bytes;
}

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void appendFile(const fs::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::app);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace trelm_test
