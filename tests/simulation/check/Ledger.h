#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sim {

// Every record the world's writers wrote, and what the files hold at the
// end. A record is named by its writer and its number: "rec <writer> #<n>",
// padded to its writer's length; its whole line is known from its name, so
// a line made of two records' halves, or cut, is told from a record.
class Ledger {
public:
    struct RecordId {
        std::string writer;
        std::uint64_t number = 0;
        bool operator<(const RecordId& other) const {
            return writer != other.writer ? writer < other.writer : number < other.number;
        }
    };

    // The line of a record (no line end), `chars` long.
    static std::wstring lineOf(const RecordId& id, std::size_t chars);
    // A line a user typed into a file (never a record).
    static std::wstring userLine(std::uint64_t number);

    // The writer's append of the record returned: it is in the log.
    void written(const RecordId& id) { written_.insert(id); }
    // A user took the record out of a file, or the file itself: it may be missing.
    void tampered(const RecordId& id) { tampered_.insert(id); }
    // A file a user made by copying (its records are there twice by the user's hand).
    void userCopy(const std::wstring& path) { userCopies_.insert(path); }
    bool isUserCopy(const std::wstring& path) const { return userCopies_.count(path) != 0; }

    // The records in the bytes of one file (UTF-16LE, mark optional), for
    // tampering: the names of the well-formed record lines.
    static std::vector<RecordId> recordsIn(const std::vector<unsigned char>& bytes);

    struct Finding {
        std::string what;
    };
    // Reads every file's bytes (path, bytes) and says what is wrong: a
    // written record found in no file or in two places, a line that is no
    // record and no user's, a writer's records out of order within a file.
    std::vector<Finding> check(const std::vector<std::pair<std::wstring, std::vector<unsigned char>>>& files) const;

    std::size_t writtenCount() const { return written_.size(); }

private:
    std::set<RecordId> written_;
    std::set<RecordId> tampered_;
    std::set<std::wstring> userCopies_;
};

}  // namespace sim
