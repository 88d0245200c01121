#pragma once

#include "check/Ledger.h"
#include "kernel/SimProcess.h"
#include "logging/targets/LogMutex.h"
#include "logging/targets/RotationScheduler.h"
#include "logging/targets/SharedLogFile.h"

#include <deque>
#include <string>

namespace sim {

// A host process of ours: the log's real parts (the shared file, the mutex,
// the rotation with its scheduler, its backups and their hold) on the
// process's seams, driven as the target drives them. Its start is the
// target's (the file opened under the mutex, a full log rotated before the
// first record, a slice at a time); then each thread writes its records in
// batches under the mutex, as the writer does, a size check before each;
// records a busy mutex holds back stay queued and go with the next batch,
// as many as the writer's queue holds (kQueueBoundChars for the process),
// the oldest dropped past it.
// Its end, unless it is killed, is the target's at process exit: the other
// threads are gone, the rotation is stopped, and what is queued is flushed.
class OurHost final : public SimProcess {
public:
    struct Plan {
        unsigned threads = 1;
        unsigned recordsPerThread = 100;
        std::size_t recordChars = 16 * 1024;
        unsigned recordsPerBatchBound = 4;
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
    // it is starting or writing records (their retries included), or a
    // rotation it began is under way; never once its end has begun.
    bool makesCalls() const;

private:
    struct Queued {
        Ledger::RecordId id;
        std::wstring line;
    };
    void initialize();
    void writeRecords(unsigned thread);
    // One batch under the mutex from `queue`; false when the mutex was not had.
    bool flush(std::deque<Queued>& queue, unsigned long waitMs);
    void exitPath();
    // The records queued by all threads are bounded as the writer's queue is.
    void dropBeyondBound(std::deque<Queued>& queue);
    static void afterRotation(void* self);

    Ledger& ledger_;
    std::wstring folder_;
    Plan plan_;
    yarv::targets::LogMutex mutex_;
    yarv::targets::SharedLogFile file_;
    yarv::targets::RotationScheduler rotation_;
    std::deque<Queued> queues_[8];
    std::deque<std::wstring> notices_;
    std::size_t queuedChars_ = 0;  // in all of queues_
    bool initialized_ = false;
    unsigned calling_ = 0;  // threads starting or writing records
    bool ending_ = false;   // the exit path has begun: the rotation is stopped
};

}  // namespace sim
