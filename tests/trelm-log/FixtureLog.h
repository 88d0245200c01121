#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace trelm_test {

// A folder of its own for one test, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string text() const { return path_.u8string(); }
    std::filesystem::path operator/(std::string_view name) const { return path_ / std::filesystem::u8path(name); }

private:
    std::filesystem::path path_;
};

// The fields of one record line, as the writer lays them out.
struct RecordFields {
    std::string time = "01/21/21 13:45:07:123";
    std::string level = "INFO";
    std::string pid = "812";
    std::string tag = "QEL";
    std::string channel = "halvexEventDispatcher";
    std::string component;
    std::string text5;
    std::string text6;
    std::string tid = "904";
    std::string message = "hello";
};
std::string recordLine(const RecordFields& fields);

// UTF-8 to UTF-16LE bytes.
std::string utf16le(std::string_view utf8);
// One UTF-16 code unit as two bytes, for texts no UTF-8 can hold (unpaired surrogates).
std::string codeUnit(unsigned unit);

constexpr char kMark[] = "\xFF\xFE";
constexpr char kLineEnd16[] = "\r\0\n\0";

// UTF-16LE lines, each with its line end (CR LF as code units), behind the mark.
std::string logBytes(const std::vector<std::string>& lines, bool withMark = true);

void writeFile(const std::filesystem::path& path, std::string_view bytes);
void appendFile(const std::filesystem::path& path, std::string_view bytes);
std::string readFile(const std::filesystem::path& path);

// Splits output into its lines.
std::vector<std::string> linesOf(std::string_view text);

}  // namespace trelm_test
