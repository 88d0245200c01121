/*
 * Gives tests a scratch folder, record lines and raw file access. Record helpers override some
 * field defaults and leave the layout to one joining function. Text becomes bytes at the caller,
 * since the file functions convert nothing.
 */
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
        // False means the name already exists, so the next round tries a new counter value; other
        // failures throw.
        if (fs::create_directory(path_)) {
            return;
        }
        // Attempts count from 0, so the 102nd name taken ends the search.
        if (attempt > 100) {
            throw std::runtime_error("no test folder");
        }
    }
}

TempFolder::~TempFolder() {
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, error);
}

std::string recordAt(const std::string& secondsAndMs, const std::string& pid, const std::string& message,
                     const std::string& tid) {
    RecordFields fields;
    // "05:250" gives "12/22/26 09:00:05:250".
    fields.time = "12/22/26 09:00:" + secondsAndMs;
    fields.pid = pid;
    fields.tid = tid;
    fields.message = message;
    return recordLine(fields);
}

std::string numberedRecord(const std::string& time, int number, const std::string& level) {
    RecordFields fields;
    fields.time = time;
    fields.level = level;
    fields.message = "record " + std::to_string(number);
    return recordLine(fields);
}

std::string recordLine(const RecordFields& f) {
    const std::string s = " | ";
    // Empty fields keep their separators, so positions stay fixed; no line end is added.
    return f.time + s + "[" + f.level + "]" + s + f.pid + s + f.tag + s + f.channel + s + f.component + s + f.text5 +
           s + f.text6 + s + f.tid + s + f.message;
}

void writeFile(const fs::path& path, std::string_view bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void appendFile(const fs::path& path, std::string_view bytes) {
    // Creates the file if it is missing.
    std::ofstream file(path, std::ios::binary | std::ios::app);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened reads as empty.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace trelm_test
