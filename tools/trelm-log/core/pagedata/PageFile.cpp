/*
 * Writes the page's bytes until a write fails and skips the rest; finish(), called by the
 * destructor if nobody did, closes the file and deletes a failed page.
 */
#include "pagedata/PageFile.h"

namespace trelm {

PageFile::PageFile(Console& console, const std::filesystem::path& path)
    : console_(console), path_(path), file_(path, std::ios::binary | std::ios::trunc) {
    opened_ = file_.is_open();
}

PageFile::~PageFile() {
    if (opened_ && !finished_) {
        finish();
    }
}

void PageFile::writeOut(std::string_view utf8) {
    if (!opened_ || failed_) {
        return;
    }
    file_.write(utf8.data(), static_cast<std::streamsize>(utf8.size()));
    failed_ = !file_;
}

bool PageFile::finish() {
    finished_ = true;
    if (!opened_) {
        return false;
    }
    // Closing flushes buffered bytes, so a full disk may show just here; that's why fail() is
    // asked afterwards.
    file_.close();
    if (failed_ || file_.fail()) {
        // Only a file of ours: a device or pipe named as the page stays.
        std::error_code error;
        if (std::filesystem::is_regular_file(path_, error)) {
            removed_ = std::filesystem::remove(path_, error);
        }
        return false;
    }
    return true;
}

}  // namespace trelm
