// A library that holds one log target in a static, as the product does, so
// that a test can see what its end does at process exit.
#include "AnnouncingWaiter.h"
#include "logging/targets/LogTargetDefault.h"
#include "platform/CriticalSection.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <atomic>
#include <memory>

namespace {

// The machine's clock, except that the one thread told to park stops for
// good the first time it reads the tick: on a record's road that is inside
// the writer role's lock, where it becomes the writer, its record queued.
class ParkingClock final : public platform::Clock {
public:
    std::uint64_t nowMs() const override { return platform::systemClock().nowMs(); }
    SYSTEMTIME localNow() const override { return platform::systemClock().localNow(); }
    std::uint64_t tickMs() const override {
        if (parkThread.load() != 0 && parkThread.load() == ::GetCurrentThreadId()) {
            ::SetEvent(parked.get());
            for (;;) {
                ::Sleep(INFINITE);
            }
        }
        return platform::systemClock().tickMs();
    }
    void sleepMs(unsigned long ms) const override { platform::systemClock().sleepMs(ms); }

    std::atomic<DWORD> parkThread{0};
    platform::UniqueHandle parked;
};

// Namespace scope: destroyed at the library's detach, after process exit has
// ended every other thread.
struct Probe {
    ~Probe() {
        if (orphaned) {
            platform::CriticalSectionLock lock(orphanable);  // what Windows ends the process for
        }
        // The target's end is next: a peer holding the log's mutex may let go now.
        if (ending.valid()) {
            ::SetEvent(ending.get());
        }
        target.reset();
    }
    platform::CriticalSection orphanable;
    std::atomic<bool> orphaned{false};
    ParkingClock clock;
    AnnouncingWaiter waiter;
    std::unique_ptr<yarv::LogTargetDefault> target;
    platform::UniqueHandle ending;
};

Probe probe;

void write(const wchar_t* bareName, const wchar_t* text) {
    if (!probe.target) {
        probe.target = std::make_unique<yarv::LogTargetDefault>(probe.clock, probe.waiter);
        probe.target->setName(L"QEL");
        if (!probe.target->setLogFile(L"", bareName) || !probe.target->initialize()) {
            return;
        }
    }
    probe.target->writeWide(30, L"1", L"QEL", L"peer", nullptr, nullptr, nullptr, text, nullptr, 0);
}

}  // namespace

extern "C" __declspec(dllexport) void probeWrite(const wchar_t* bareName, const wchar_t* text) {
    write(bareName, text);
}

// The event to set when the library's end begins, just before its target's.
extern "C" __declspec(dllexport) void probeSignalAtEnd(const wchar_t* eventName) {
    probe.ending.reset(::OpenEventW(EVENT_MODIFY_STATE, FALSE, eventName));
}

// Writes as probeWrite does; once the calling thread, the writer, waits for
// the mutex, it sets `waitingEventName` and waits on until the process ends.
extern "C" __declspec(dllexport) void probeWriteAimed(const wchar_t* bareName, const wchar_t* text,
                                                      const wchar_t* waitingEventName) {
    probe.waiter.waiting.reset(::OpenEventW(EVENT_MODIFY_STATE, FALSE, waitingEventName));
    probe.waiter.announceThread = ::GetCurrentThreadId();
    write(bareName, text);
}

// Writes as probeWrite does, but the calling thread parks for good inside
// the writer role's lock (and sets `parkedEventName`); it never returns.
extern "C" __declspec(dllexport) void probeWriteParked(const wchar_t* bareName, const wchar_t* text,
                                                       const wchar_t* parkedEventName) {
    probe.clock.parked.reset(::OpenEventW(EVENT_MODIFY_STATE, FALSE, parkedEventName));
    probe.clock.parkThread = ::GetCurrentThreadId();
    write(bareName, text);
}

namespace {

DWORD WINAPI enterForGood(void* entered) {
    probe.orphanable.enter();
    ::SetEvent(static_cast<HANDLE>(entered));
    for (;;) {
        ::Sleep(INFINITE);
    }
}

}  // namespace

// A thread of the probe's enters a lock and stays inside; the library's end
// enters it too. Returns once the thread is inside.
extern "C" __declspec(dllexport) bool probeOrphanALockForTheEnd() {
    const platform::UniqueHandle entered(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    const platform::UniqueHandle thread(::CreateThread(nullptr, 0, &enterForGood, entered.get(), 0, nullptr));
    if (!thread.valid() || ::WaitForSingleObject(entered.get(), 30000) != WAIT_OBJECT_0) {
        return false;
    }
    probe.orphaned = true;
    return true;
}
