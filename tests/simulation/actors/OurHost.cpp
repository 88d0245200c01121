#include "actors/OurHost.h"

#include "logformat/LogFormat.h"
#include "logging/targets/LogTargetConstants.h"

#include <algorithm>

namespace sim {

namespace {

constexpr wchar_t kLogName[] = L"Trelm.log";
constexpr wchar_t kNoticePrefix[] = L"notice ";
constexpr wchar_t kLineEnd[] = L"\r\n";

}  // namespace

OurHost::OurHost(World& world, SimClock& clock, SimFileSystem& files, SimObjects& objects, Ledger& ledger,
                 const std::wstring& folder, const std::string& name, const Plan& plan)
    : SimProcess(world, clock, files, objects, name),
      ledger_(ledger),
      folder_(folder),
      plan_(plan),
      mutex_(platform_, waiter_),
      file_(platform_),
      rotation_(platform_, file_, mutex_, &OurHost::afterRotation, this) {
    plan_.threads = std::min<unsigned>(std::max<unsigned>(plan_.threads, 1), 8);
}

OurHost::~OurHost() = default;

void OurHost::afterRotation(void* self) {
    auto* host = static_cast<OurHost*>(self);
    std::wstring message;
    if (host->rotation_.takeNotice(message)) {
        host->notices_.push_back(kNoticePrefix + message);
    }
}

void OurHost::start() {
    world_.addThread(process_, [this]() {
        world_.sleepMs(plan_.startMs);
        ++calling_;
        initialize();
        for (unsigned thread = 1; thread < plan_.threads; ++thread) {
            ++calling_;
            world_.spawn([this, thread]() {
                writeRecords(thread);
                --calling_;
            });
        }
        writeRecords(0);
        --calling_;
        world_.sleepMs(plan_.idleAtEndMs);
        if (plan_.exits) {
            exitPath();
        }
    });
}

bool OurHost::makesCalls() const {
    // A thread the world ended mid-call (a kill) leaves its count: the
    // process is then no longer alive, which the invariants look at first.
    return !ending_ && (calling_ > 0 || rotation_.rotating());
}

void OurHost::initialize() {
    if (!file_.place(folder_, kLogName)) {
        world_.note("place failed");
        return;
    }
    mutex_.open(kLogName);
    rotation_.restart(static_cast<std::int64_t>(platform_.clock->nowMs() / 1000));
    yarv::targets::WaitBudget budget(yarv::targets::kInitializeWaitMs, yarv::targets::WaitBudget::Backoff::Ignore);
    yarv::targets::MutexOwnership lock;
    mutex_.tryAcquire(budget, lock);
    if (!file_.open(lock.owned())) {
        world_.note("open failed");
        return;
    }
    if (lock.owned()) {
        rotation_.checkAtStart(lock);
    }
    initialized_ = true;
}

bool OurHost::flush(std::deque<Queued>& queue, unsigned long waitMs) {
    if (queue.empty() && notices_.empty()) {
        return true;
    }
    // While our own rotation takes its last step, records wait rather than the host.
    if (rotation_.inLastStep() && waitMs <= yarv::targets::kRecordWaitMs) {
        return false;
    }
    yarv::targets::WaitBudget budget(waitMs, yarv::targets::WaitBudget::Backoff::Honour);
    yarv::targets::MutexOwnership held;
    if (mutex_.tryAcquire(budget, held) != yarv::targets::LogMutex::Wait::Acquired) {
        return false;
    }
    rotation_.checkWhenDue();
    std::wstring batch;
    std::size_t records = 0;
    while (!notices_.empty()) {
        batch += notices_.front() + kLineEnd;
        notices_.pop_front();
    }
    while (records < queue.size() && records < plan_.recordsPerBatchBound) {
        batch += queue[records].line + kLineEnd;
        ++records;
    }
    const auto appended = file_.append(batch.c_str(), batch.size());
    if (appended == yarv::targets::SharedLogFile::Append::Written) {
        for (std::size_t i = 0; i < records; ++i) {
            ledger_.written(queue.front().id);
            queuedChars_ -= queue.front().line.size();
            queue.pop_front();
        }
        rotation_.wrote(static_cast<std::int64_t>(platform_.clock->nowMs() / 1000), batch.size() * sizeof(wchar_t));
    } else if (appended == yarv::targets::SharedLogFile::Append::Failed) {
        file_.open(true);
    }
    held.release();
    return appended == yarv::targets::SharedLogFile::Append::Written;
}

void OurHost::writeRecords(unsigned thread) {
    if (!initialized_) {
        return;
    }
    std::deque<Queued>& queue = queues_[thread];
    const std::string writer = name() + "." + std::to_string(thread);
    for (unsigned n = 1; n <= plan_.recordsPerThread; ++n) {
        Ledger::RecordId id{writer, n};
        const std::size_t chars = plan_.recordChars / 2 + world_.below(plan_.recordChars);
        queue.push_back(Queued{id, Ledger::lineOf(id, chars)});
        queuedChars_ += queue.back().line.size();
        dropBeyondBound(queue);
        flush(queue, yarv::targets::kRecordWaitMs);
        if (plan_.pauseBoundMs != 0) {
            world_.sleepMs(world_.below(plan_.pauseBoundMs + 1));
        }
    }
    // What is left goes as the pool's retries take it: a few more tries a second apart.
    for (unsigned retry = 0; retry < 5 && !queue.empty(); ++retry) {
        world_.sleepMs(yarv::targets::kDelayedRecordsRetryMs);
        while (!queue.empty() && flush(queue, yarv::targets::kRecordWaitMs)) {
        }
    }
}

void OurHost::dropBeyondBound(std::deque<Queued>& queue) {
    // As the writer's queue does: past its bound the oldest records go (the
    // writer counts them in a notice; they were never written, so the ledger
    // expects none of them). One queue per thread here, so the calling
    // thread's oldest go; the last one, its own, is kept.
    while (queuedChars_ > yarv::targets::kQueueBoundChars && queue.size() > 1) {
        queuedChars_ -= queue.front().line.size();
        queue.pop_front();
    }
}

void OurHost::exitPath() {
    // As at process exit: the other threads are gone before the DLL's end runs.
    ending_ = true;
    world_.endOtherThreads();
    rotation_.stop();
    for (auto& queue : queues_) {
        while (!queue.empty() && flush(queue, yarv::targets::kInitializeWaitMs)) {
        }
    }
}

}  // namespace sim
