#include "platform/Threads.h"

#include "platform/CriticalSection.h"
#include "platform/ProcessExit.h"
#include "platform/ThreadSelf.h"
#include "platform/UniqueHandle.h"

namespace platform {

namespace {

class SystemThreadLock final : public ThreadLock {
public:
    void enter() noexcept override { section_.enter(); }
    void leave() noexcept override { section_.leave(); }
    bool enterUnlessOrphaned() noexcept override { return section_.enterUnlessOrphaned(); }

private:
    CriticalSection section_;
};

class SystemThreadWatch final : public ThreadWatch {
public:
    Mark current() noexcept override { return Mark{::GetCurrentThreadId(), self_.current()}; }
    bool isCurrent(const Mark& mark) noexcept override { return mark.id == ::GetCurrentThreadId(); }
    bool hasEnded(const Mark& mark) noexcept override {
        if (mark.handle != nullptr) {
            return threadHasEnded(mark.handle);
        }
        // Without a handle of its own: a thread that has ended, or whose
        // identifier no longer names a thread (an identifier given to another
        // thread meanwhile cannot be told from it).
        UniqueHandle thread(::OpenThread(SYNCHRONIZE, FALSE, mark.id));
        if (!thread.valid()) {
            return ::GetLastError() == ERROR_INVALID_PARAMETER;
        }
        return threadHasEnded(thread.get());
    }

private:
    ThreadSelf self_;
};

class SystemThreads final : public Threads {
public:
    std::unique_ptr<ThreadLock> makeLock() override { return std::make_unique<SystemThreadLock>(); }
    std::unique_ptr<ThreadWatch> makeWatch() override { return std::make_unique<SystemThreadWatch>(); }
    HANDLE createEvent(bool manualReset) override {
        return ::CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr);
    }
    BOOL setEvent(HANDLE event) override { return ::SetEvent(event); }
    BOOL resetEvent(HANDLE event) override { return ::ResetEvent(event); }
    BOOL closeHandle(HANDLE handle) override { return ::CloseHandle(handle); }
    bool processIsExiting() override { return platform::processIsExiting(); }
    DWORD currentProcessId() override { return ::GetCurrentProcessId(); }
    DWORD currentThreadId() override { return ::GetCurrentThreadId(); }
};

// At namespace scope: a function-local static would leave its guard's lock behind at unload.
SystemThreads theSystemThreads;

}  // namespace

Threads& systemThreads() { return theSystemThreads; }

}  // namespace platform
