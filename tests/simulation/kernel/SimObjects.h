#pragma once

#include "kernel/World.h"
#include "logging/targets/ObjectWaiter.h"
#include "platform/KernelObjects.h"

#include <cstdint>
#include <map>
#include <string>

namespace sim {

// The session's named objects as Windows keeps them: mutexes with an owning
// thread, abandoned when their owner ends; events that exist while a handle
// is open; names of one kind each. A name may be made "restricted" (made by
// a process of other rights): creating it is refused with
// ERROR_ACCESS_DENIED, opening a mutex of it works.
class SimObjects {
public:
    explicit SimObjects(World& world) : world_(world) {}

    HANDLE createMutex(int process, const wchar_t* name);
    HANDLE openMutex(int process, const wchar_t* name);
    BOOL releaseMutex(HANDLE mutex);
    HANDLE createEvent(int process, const wchar_t* name);
    BOOL closeHandle(HANDLE handle);
    // WaitForSingleObject on a mutex handle, by the current simulated thread.
    DWORD waitMutex(HANDLE mutex, unsigned long timeoutMs);

    void restrict(const std::wstring& name) { restricted_[lower(name)] = true; }
    // Every handle of an ended process goes; mutexes its threads owned are abandoned.
    void processEnded(int process);
    // Whether the thread owns any mutex (work done meanwhile is counted).
    bool ownsAMutex(int thread) const;
    // File bytes a thread read or wrote while it owned a mutex are the
    // hold's work; the most any one hold did so far.
    void addWork(int thread, std::uint64_t bytes);
    std::uint64_t mostWorkInOneHold() const { return mostWork_; }
    // The longest a thread has held a mutex, in ms of simulated time.
    std::uint64_t longestHoldMs() const { return longestHoldMs_; }

private:
    struct Object {
        bool isMutex = false;
        int handles = 0;
        int owner = -1;  // thread
        unsigned recursion = 0;
        bool abandoned = false;
        std::uint64_t ownedSinceMs = 0;
        std::uint64_t work = 0;
    };
    struct Handle {
        std::wstring name;
        int process = 0;
    };
    static std::wstring lower(const std::wstring& name);
    HANDLE newHandle(int process, const std::wstring& key);
    Object* mutexOf(HANDLE handle);
    void ownerGone(Object& mutex);

    World& world_;
    std::map<std::wstring, Object> objects_;
    std::map<std::wstring, bool> restricted_;
    std::map<std::uintptr_t, Handle> handles_;
    std::uintptr_t nextHandle_ = 0x51000000;
    std::uint64_t longestHoldMs_ = 0;
    std::uint64_t mostWork_ = 0;
};

// The named objects as one process sees them, through the seam: each call
// but a close is a step; a process that has ended changes nothing.
class ProcessObjects final : public platform::KernelObjects {
public:
    ProcessObjects(World& world, SimObjects& objects, int process)
        : world_(world), objects_(objects), process_(process) {}

    HANDLE createMutex(const wchar_t* name) override;
    HANDLE openMutex(const wchar_t* name) override;
    BOOL releaseMutex(HANDLE mutex) override;
    HANDLE createEvent(const wchar_t* name) override;
    BOOL closeHandle(HANDLE handle) override;

private:
    bool dead();
    World& world_;
    SimObjects& objects_;
    int process_;
};

// The mutex waits of the log's writers, on simulated time.
class SimMutexWaiter final : public yarv::targets::ObjectWaiter {
public:
    SimMutexWaiter(World& world, SimObjects& objects) : world_(world), objects_(objects) {}
    DWORD wait(HANDLE object, unsigned long timeoutMs) const override;

private:
    World& world_;
    SimObjects& objects_;
};

}  // namespace sim
