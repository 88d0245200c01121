#pragma once

#include "check/Ledger.h"
#include "kernel/SimProcess.h"

#include <string>
#include <vector>

namespace sim {

// The log's neighbours on a user's machine, each a process of its own that
// reaches the files through the same file API as our writers, with the
// sharing it asks for.

// Which file a neighbour goes for.
enum class Target {
    Log,           // Trelm.log
    NewestBackup,  // the dated backup newest by name: the pending one, if any
    AnyBackup,
};

// The names of the dated backups beside the log, newest by name first (read
// off the disk directly: which file a neighbour picks is not a step).
std::vector<std::wstring> backupsBeside(const SimFileSystem& files, const std::wstring& folder);

// A reader (a viewer, a tail, a copy tool, an antivirus scan) that opens a
// file with `share`, and maps it when asked, and holds it for a while; then,
// after a pause, does so again, `times` times.
class HoldingReader final : public SimProcess {
public:
    struct Plan {
        Target target = Target::Log;
        DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        bool maps = false;
        std::uint64_t startMs = 0;
        std::uint64_t holdMs = 1000;
        std::uint64_t pauseMs = 100;
        unsigned times = 1;
    };
    HoldingReader(World& world, SimClock& clock, SimFileSystem& files, SimObjects& objects, Ledger& ledger,
                  const std::wstring& folder, const std::string& name, const Plan& plan);
    void start();

private:
    SimFileSystem& fs_;
    Ledger& ledger_;
    std::wstring folder_;
    Plan plan_;
};

// An indexer or scanner: every new file in the folder is opened, sharing
// nothing, read a little and held a moment.
class Indexer final : public SimProcess {
public:
    struct Plan {
        std::uint64_t untilMs = 10000;
        std::uint64_t holdBoundMs = 20;
        std::uint64_t lookEveryMs = 5;
    };
    Indexer(World& world, SimClock& clock, SimFileSystem& files, SimObjects& objects, Ledger& ledger,
            const std::wstring& folder, const std::string& name, const Plan& plan);
    void start();

private:
    Ledger& ledger_;
    std::wstring folder_;
    Plan plan_;
};

// A user at the machine who does things to the backups now and then.
class User final : public SimProcess {
public:
    enum class Act {
        Touch,          // a newer file time
        AppendLine,     // a line typed at its end, saved
        DeleteLine,     // a line taken out, saved
        OverwriteLine,  // a line in the middle typed over, saved
        MoveAway,       // cut and pasted into another folder
        CopyAsBackup,   // a copy saved beside it under a backup's name ("... (7).log")
        Delete,
        ReadOnly,
        Hidden,
    };
    struct Plan {
        std::vector<Act> acts;  // chosen from at random; all when empty
        Target target = Target::AnyBackup;
        std::uint64_t startMs = 0;
        std::uint64_t everyMs = 500;
        unsigned times = 3;
    };
    User(World& world, SimClock& clock, SimFileSystem& files, SimObjects& objects, Ledger& ledger,
         const std::wstring& folder, const std::string& name, const Plan& plan);
    void start();

private:
    void act(Act act, const std::wstring& path);
    // The file through an editor: read whole, changed, written back; false
    // when the editor could not open it so.
    bool edit(const std::wstring& path, Act act);

    SimFileSystem& fs_;
    Ledger& ledger_;
    std::wstring folder_;
    Plan plan_;
    std::uint64_t typed_ = 0;
};

}  // namespace sim
