#pragma once

#include <cstdint>
#include <functional>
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
    // Whether `line` is that record's line, of its own length.
    static bool isLineOf(const RecordId& id, const std::wstring& line);
    // A line a user typed into a file (never a record).
    static std::wstring userLine(std::uint64_t number);

    // The record reached the log (a write of ours that held it returned
    // whole, or one of the older rule's): it must be in exactly one file.
    void written(const RecordId& id) { written_.insert(id); }
    // A host's call with the record returned: it must reach the log, or be
    // counted in a notice of its host's that says why it was dropped.
    void returned(const RecordId& id) { returned_.insert(id); }
    // A write of a host of ours to the log returned whole: its records
    // reached the log, and what its notices say was dropped was said (what
    // becomes of a notice later, a user's edit or a rotation, is the file's).
    void wroteToLog(const std::vector<unsigned char>& bytes);
    // A host's end could not reach the file and dropped `records` that no
    // notice can say (its writer counts them).
    void droppedAtTheEnd(const std::string& host, std::uint64_t records) { droppedAtTheEnd_[host] += records; }
    // A host was killed: what it had queued is gone with it, said or not.
    void killed(const std::string& host) { killed_.insert(host); }
    // A user took the record out of a file, or the file itself: it may be missing.
    void tampered(const RecordId& id) { tampered_.insert(id); }
    // A backup a writer of the older rule made: it copies the whole log,
    // whatever backups already hold of it (its protocol knows of none), so
    // what it holds twice with another file is its doing, not a rotation's of ours.
    void olderRuleBackup(const std::wstring& path) { olderRuleBackups_.insert(path); }
    // One whose copy a full disk or a kill cut short, or that it wrote over
    // a backup already there (it does not shorten what it opens): its lines
    // may be cut or run together, and what remains of the old one follows
    // the new. A copy under way counts so until it is done.
    void olderRuleBackupCutShort(const std::wstring& path) { cutShort_.insert(path); }
    void olderRuleBackupWhole(const std::wstring& path) { cutShort_.erase(path); }
    // The piece of a record line that a full disk let through of an older
    // rule's write (it does not look at its writes): a line of its own once
    // a writer of ours has started a new line behind it.
    void olderRuleTornLine(const std::wstring& piece) { tornPieces_.insert(piece); }
    // A file a reader or an indexer held open sharing no reading: what it
    // holds cannot be told, and a rotation that no longer waits for it (the
    // log past twice the limit) may back the same records up again.
    void heldSharingNothing(const std::wstring& path) { heldSharingNothing_.insert(path); }
    // A file a user made by copying (its records are there twice by the user's hand).
    void userCopy(const std::wstring& path) { userCopies_.insert(path); }
    bool isUserCopy(const std::wstring& path) const { return userCopies_.count(path) != 0; }
    // A user moved a file out of the log's folder: a copy stays one, and
    // what the moved file holds may be in the log's backups again (no
    // rotation can know of it), but it is not lost.
    void moved(const std::wstring& from, const std::wstring& to) {
        if (isUserCopy(from)) {
            userCopies_.insert(to);
        } else {
            movedAway_.insert(to);
        }
        // What the file is stays with it under its new name.
        for (std::set<std::wstring>* marks : {&olderRuleBackups_, &cutShort_, &heldSharingNothing_}) {
            if (marks->count(from) != 0) {
                marks->insert(to);
            }
        }
    }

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
    // The rest of `line` past a torn piece of the older rule's it begins with.
    bool afterATornPiece(const std::wstring& line, std::wstring& rest) const;
    // Records twice in files for a reason that is no rotation's of ours.
    bool twiceForAReason(const std::vector<std::string>& places) const;

    // Records returned but never written, by host, beyond what the host
    // said it dropped and what its end dropped; a killed host's are the kill's.
    void checkUnwritten(const std::function<void(const std::string&)>& say) const;

    std::set<RecordId> written_;
    std::set<RecordId> returned_;
    std::set<std::string> killed_;
    std::map<std::string, std::uint64_t> saidDropped_;
    std::map<std::string, std::uint64_t> droppedAtTheEnd_;
    std::set<RecordId> tampered_;
    std::set<std::wstring> userCopies_;
    std::set<std::wstring> movedAway_;
    std::set<std::wstring> olderRuleBackups_;
    std::set<std::wstring> cutShort_;
    std::set<std::wstring> heldSharingNothing_;
    std::set<std::wstring> tornPieces_;
};

}  // namespace sim
