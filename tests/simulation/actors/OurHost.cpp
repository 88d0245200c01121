#include "actors/OurHost.h"

#include "check/WriterNoticeLines.h"
#include "logging/targets/LogTargetConstants.h"

#include <algorithm>

namespace sim {

namespace {

constexpr wchar_t kLogName[] = L"Trelm.log";
constexpr wchar_t kLineEnd[] = L"\r\n";
constexpr unsigned kMostThreads = 8;

}  // namespace

OurHost::OurHost(World& world, SimClock& clock, SimFileSystem& files, SimObjects& objects, Ledger& ledger,
                 const std::wstring& folder, const std::string& name, const Plan& plan)
    : SimProcess(world, clock, files, objects, name),
      ledger_(ledger),
      folder_(folder),
      plan_(plan),
      channel_(noticeChannelOf(name)),
      formatter_(kHostFieldSeparator),
      mutex_(platform_, waiter_),
      file_(platform_),
      rotation_(platform_, file_, mutex_, &OurHost::afterRotation, this),
      role_(yarv::targets::kQueueBoundChars, platform_, threads_),
      writer_(platform_, formatter_, channel_, mutex_, file_, rotation_, role_) {
    plan_.threads = std::min<unsigned>(std::max<unsigned>(plan_.threads, 1), kMostThreads);
}

OurHost::~OurHost() = default;

void OurHost::afterRotation(void* self) {
    // As the target's: the rotation's notice, then what it left queued.
    auto* host = static_cast<OurHost*>(self);
    std::wstring notice;
    if (host->rotation_.takeNotice(notice)) {
        yarv::targets::QueuedRecord record;
        if (host->writer_.admit(record)) {
            host->writer_.composeNotice(record, notice.c_str());
            host->writer_.write(std::move(record));
        }
    }
    host->writer_.writeDelayed();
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
    writer_.start();
    if (lock.owned()) {
        rotation_.checkAtStart(lock);
    }
    initialized_ = true;
}

void OurHost::writeRecords(unsigned thread) {
    if (!initialized_) {
        return;
    }
    const std::string writer = name() + "." + std::to_string(thread);
    for (unsigned n = 1; n <= plan_.recordsPerThread; ++n) {
        const Ledger::RecordId id{writer, n};
        const std::size_t chars = plan_.recordChars / 2 + world_.below(plan_.recordChars);
        // As the target's call: admitted, composed (behind a notice that the
        // mutex is back, if one is due) and handed to the writer.
        yarv::targets::QueuedRecord record;
        if (writer_.admit(record)) {
            record.line += Ledger::lineOf(id, chars);
            record.line += kLineEnd;
            record.second = static_cast<std::int64_t>(platform_.clock->nowMs() / 1000);
            writer_.write(std::move(record));
        }
        ledger_.returned(id);
        if (plan_.pauseBoundMs != 0) {
            world_.sleepMs(world_.below(plan_.pauseBoundMs + 1));
        }
    }
}

void OurHost::exitPath() {
    // As at process exit: the other threads are gone before the DLL's end runs.
    ending_ = true;
    threads_.exitProcess();
    rotation_.stop();
    const std::uint32_t unsaid = writer_.flush();
    if (unsaid != 0) {
        // Its last attempt could not reach the file (a peer held the mutex
        // through the wait, the disk was full, the log could not be opened):
        // nothing can say so now.
        world_.note("the last flush could not write " + std::to_string(unsaid) + " records");
        ledger_.droppedAtTheEnd(name(), unsaid);
    }
}

}  // namespace sim
