#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace stress {

// In which files of the log set each numbered record landed: a record
// found in two files (two backups, or a backup and the live log) was
// copied twice by rotations; one missing was lost or dropped.
class RecordPlaces {
public:
    struct Writer {
        unsigned long long found = 0;     // lines, every copy counted
        unsigned long long missing = 0;   // numbers below the count written never seen
        unsigned long long missingLast = 0;  // of them, the writer's last ones, up to its count
        unsigned long long doubled = 0;   // records in two files or more
        unsigned long long inTwoBackups = 0;  // of them, in two backups or more
        unsigned long long tripled = 0;   // of them, in three files or more
        unsigned long long repeated = 0;  // records seen twice in one file
    };

    // Files are seen in order, the backups before the live log.
    void see(const std::wstring& tag, unsigned n, std::size_t fileIndex, bool backup);
    // After the last file: how the writer that wrote `written` records fared.
    Writer result(const std::wstring& tag, unsigned written) const;
    std::vector<std::wstring> tags() const;

private:
    struct Seen {
        std::vector<std::uint32_t> lastFile;  // the last it was seen in, index + 1; 0 for none
        // How many backups it was seen in (up to 3), and kInLive when in the live log too.
        std::vector<std::uint8_t> files;
        unsigned long long found = 0;
        unsigned long long repeated = 0;
    };
    std::map<std::wstring, Seen> writers_;
};

}  // namespace stress
