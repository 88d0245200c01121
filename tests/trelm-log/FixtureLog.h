#pragma once

#include "TextLines.h"
#include "Utf16Text.h"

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
// Record N ("record N" its message) at `time` ("12/22/26 09:00:01:000"), of `level`.
std::string numberedRecord(const std::string& time, int number, const std::string& level = "INFO");
// A record of 12/22/26 at 09:00 and `secondsAndMs` ("05:250") of `pid`, the
// other fields as RecordFields has them.
std::string recordAt(const std::string& secondsAndMs, const std::string& pid, const std::string& message,
                     const std::string& tid = RecordFields().tid);

// The log's bytes, as every suite builds them.
using testing_support::codeUnit;
using testing_support::utf16le;
inline constexpr auto& kMark = testing_support::kUtf16Mark;
inline constexpr auto& kLineEnd16 = testing_support::kUtf16LineEnd;
inline std::string logBytes(const std::vector<std::string>& lines, bool withMark = true) {
    return testing_support::utf16Log(lines, withMark);
}

void writeFile(const std::filesystem::path& path, std::string_view bytes);
void appendFile(const std::filesystem::path& path, std::string_view bytes);
std::string readFile(const std::filesystem::path& path);

// Splits output into its lines.
inline std::vector<std::string> linesOf(std::string_view text) { return testing_support::textLines(text); }

}  // namespace trelm_test
