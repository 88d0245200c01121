#pragma once

#include "check/Ledger.h"
#include "kernel/SimProcess.h"

#include <set>
#include <string>

namespace sim {

// A writer of the older rule, as the log's first protocol has it: each
// record waits at most 5 ms for the mutex and is dropped otherwise; at its
// start, and at each size check, a log of 10 MiB or more is copied under the
// mutex in 4 KiB blocks into the second's unnumbered dated name, opened
// OPEN_ALWAYS sharing nothing and written from its start without being
// shortened, and emptied when every read succeeded. Its records are appended
// as a seek to the end and two writes, the line and its end.
//
// Two such writers that rotate in one second copy over each other's backup:
// that is the older rule's own fault, not ours, so the writers of one world
// leave a second that has an older-rule backup alone (`madeNames`).
class OlderRuleWriter final : public SimProcess {
public:
    struct Plan {
        unsigned records = 200;
        std::size_t recordChars = 16 * 1024;
        unsigned recordsPerCheck = 8;  // the size check, as often as short-lived hosts make it
        std::uint64_t pauseBoundMs = 5;
        std::uint64_t startMs = 0;
    };

    OlderRuleWriter(World& world, SimClock& clock, SimFileSystem& files, SimObjects& objects, Ledger& ledger,
                    std::set<std::wstring>& madeNames, const std::wstring& folder, const std::string& name,
                    const Plan& plan);

    void start();

private:
    void run();
    void checkSizeAndRotate();
    bool copyTo(const std::wstring& backup);
    void openLog();

    SimClock& clock_;
    Ledger& ledger_;
    std::set<std::wstring>& madeNames_;
    SimFileSystem& fs_;
    std::wstring logPath_;
    Plan plan_;
    platform::ApiHandle mutex_;
    platform::FileHandle log_;
};

}  // namespace sim
