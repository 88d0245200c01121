#pragma once

#include "Console.h"

#include <filesystem>
#include <fstream>

namespace trelm {

// The file --html writes: the program's output goes into it, its messages
// still to the console. A page that could not be written whole is removed,
// so that no one opens half a page taking it for the case.
class PageFile final : public Console {
public:
    PageFile(Console& console, const std::filesystem::path& path);
    ~PageFile() override;
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    bool opened() const { return opened_; }
    void writeOut(std::string_view utf8) override;
    void writeError(std::string_view utf8) override { console_.writeError(utf8); }
    // Closes the file; false (and the file removed) when any write failed.
    bool finish();
    // Whether finish() removed what had been written.
    bool removed() const { return removed_; }

private:
    Console& console_;
    std::filesystem::path path_;
    std::ofstream file_;
    bool opened_ = false;
    bool failed_ = false;
    bool finished_ = false;
    bool removed_ = false;
};

}  // namespace trelm
