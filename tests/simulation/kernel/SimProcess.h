#pragma once

#include "fs/SimFileSystem.h"
#include "kernel/ProcessFiles.h"
#include "kernel/SimClock.h"
#include "kernel/SimObjects.h"
#include "kernel/SimThreads.h"
#include "kernel/SimTimers.h"
#include "kernel/World.h"
#include "platform/Platform.h"

#include <string>

namespace sim {

// What every simulated process has: its id in the world and its own view of
// the shared file system, named objects and time, and its own threads, as
// the parts' Platform.
class SimProcess {
public:
    SimProcess(World& world, SimClock& clock, SimFileSystem& files, SimObjects& objects, const std::string& name)
        : world_(world),
          process_(world.addProcess(name)),
          files_(world, clock, files, objects, process_),
          objects_(world, objects, process_),
          timers_(world, process_),
          threads_(world, process_),
          waiter_(world, objects),
          platform_(clock, files_, objects_, timers_, threads_) {}
    virtual ~SimProcess() = default;
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    int process() const { return process_; }
    const std::string& name() const { return world_.processName(process_); }
    ProcessFiles& processFiles() { return files_; }
    const SimThreads& threads() const { return threads_; }

protected:
    World& world_;
    int process_;
    ProcessFiles files_;
    ProcessObjects objects_;
    SimTimers timers_;
    SimThreads threads_;
    SimMutexWaiter waiter_;
    platform::Platform platform_;
};

}  // namespace sim
