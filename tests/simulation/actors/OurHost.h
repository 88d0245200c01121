#pragma once

#include "check/Ledger.h"
#include "kernel/SimProcess.h"
#include "logging/targets/LogMutex.h"
#include "logging/targets/RecordFormatter.h"
#include "logging/targets/RecordWriter.h"
#include "logging/targets/RotationScheduler.h"
#include "logging/targets/SharedLogFile.h"
#include "logging/targets/WriterRole.h"

#include <string>

namespace sim {

// A host process of ours: the log's real parts (the shared file, the mutex,
// the rotation with its scheduler, its backups and their hold, the writer
// with its role, queue, notices and retries) on the process's seams, driven
// as the target drives them. Its start is the target's (the file opened
// under the mutex, a full log rotated before the first record, a slice at a
// time); then each thread hands its records to the writer, as a host's calls
// do; what a busy file holds back goes with the pool's retries. Its end,
// unless it is killed, is the target's at process exit: the other threads
// are gone, the rotation is stopped, and the writer makes its last flush.
class OurHost final : public SimProcess {
public:
    struct Plan {
        unsigned threads = 1;
        unsigned recordsPerThread = 100;
        std::size_t recordChars = 16 * 1024;
        std::uint64_t pauseBoundMs = 5;  // between a thread's records
        bool exits = true;               // through the exit path at its end (else its threads just end)
        std::uint64_t startMs = 0;
        std::uint64_t idleAtEndMs = 0;  // alive but quiet before its end
    };

    OurHost(World& world, SimClock& clock, SimFileSystem& files, SimObjects& objects, Ledger& ledger,
            const std::wstring& folder, const std::string& name, const Plan& plan);
    ~OurHost() override;

    // Starts the process's threads.
    void start();
    // Whether it makes the calls in which our rotation runs (see Invariants):
    // it is starting or writing records, or a rotation it began is under
    // way; never once its end has begun.
    bool makesCalls() const;

private:
    void initialize();
    void writeRecords(unsigned thread);
    void exitPath();
    static void afterRotation(void* self);

    Ledger& ledger_;
    std::wstring folder_;
    Plan plan_;
    std::wstring channel_;
    yarv::targets::RecordFormatter formatter_;
    yarv::targets::LogMutex mutex_;
    yarv::targets::SharedLogFile file_;
    yarv::targets::RotationScheduler rotation_;
    yarv::targets::WriterRole role_;
    yarv::targets::RecordWriter writer_;
    bool initialized_ = false;
    unsigned calling_ = 0;  // threads starting or writing records
    bool ending_ = false;   // the exit path has begun: the rotation is stopped
};

}  // namespace sim
