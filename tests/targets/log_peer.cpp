// Another process that uses the shared log file, for the cross-process tests.
//
//   log_peer write-until <bareName> <tag> <startedEvent> <stopEvent>
//   log_peer write <bareName> <tag> <count> <goEvent>
//   log_peer start-and-write <bareName> <tag> <count> <goEvent>
//   log_peer rotate-forever <bareName> <startedEvent>
//   log_peer hold-mutex <mutexName> <heldEvent> <releaseEvent>
//   log_peer abandon-mutex <mutexName> <heldEvent>
//   log_peer hold-open <path> <heldEvent> <releaseEvent>
//   log_peer write-then-crash <bareName> <count> <writtenEvent> <crashEvent>
//   log_peer exit-while-writing <bareName> <openedEvent> <goEvent> <waitingEvent> <endingEvent> <returnedEvent>
//   log_peer end-the-writer <bareName>
//   log_peer exit-with-a-lock-orphaned <probe>
//   log_peer exit-with-a-writer-parked <bareName> <probe> <count> <queuedEvent> <goEvent> <parkedEvent> <exitEvent>
//
// Records carry the message "<tag> #<n> " followed by n % 50 + 1 letters x,
// so that a torn or merged line cannot pass for a whole one.
#include "logging/targets/LogRotator.h"
#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/LogTargetDefault.h"
#include "platform/NamedMutex.h"
#include "platform/UniqueHandle.h"
#include "AnnouncingWaiter.h"
#include "PinnedValues.h"

#include <windows.h>

#include <atomic>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

HANDLE openEvent(const wchar_t* name) { return ::OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name); }

std::wstring recordText(const std::wstring& tag, unsigned n) {
    return tag + L" #" + std::to_wstring(n) + L" " + std::wstring(n % 50 + 1, L'x');
}

void writeRecord(yarv::LogTargetDefault& target, const std::wstring& tag, unsigned n) {
    const std::wstring pid = std::to_wstring(::GetCurrentProcessId());
    target.writeWide(30, pid.c_str(), L"QEL", L"peer", nullptr, nullptr, nullptr, recordText(tag, n).c_str(),
                     nullptr, 0);
}

bool openTarget(yarv::LogTargetDefault& target, const wchar_t* bareName) {
    target.setName(L"QEL");
    return target.setLogFile(L"", bareName) && target.initialize();
}

int writeUntil(wchar_t** argv) {
    yarv::LogTargetDefault target;
    if (!openTarget(target, argv[2])) {
        return 2;
    }
    HANDLE started = openEvent(argv[4]);
    HANDLE stop = openEvent(argv[5]);
    unsigned n = 0;
    writeRecord(target, argv[3], n++);
    ::SetEvent(started);
    while (::WaitForSingleObject(stop, 0) == WAIT_TIMEOUT) {
        writeRecord(target, argv[3], n++);
        if (n % 16 == 0) {
            ::Sleep(1);
        }
    }
    target.uninitialize();
    return 0;
}

// Opens the log before the go (write) or only after it (start-and-write),
// so that several processes place and open a new log at the same moment.
int writeCount(wchar_t** argv, bool openAfterGo) {
    yarv::LogTargetDefault target;
    if (!openAfterGo && !openTarget(target, argv[2])) {
        return 2;
    }
    const unsigned count = static_cast<unsigned>(std::wcstoul(argv[4], nullptr, 10));
    ::WaitForSingleObject(openEvent(argv[5]), 30000);
    if (openAfterGo && !openTarget(target, argv[2])) {
        return 2;
    }
    for (unsigned n = 0; n < count; ++n) {
        writeRecord(target, argv[3], n);
    }
    target.uninitialize();
    return 0;
}

// Grows the log to the size limit and rotates it, again and again, until
// the test kills the process, most likely in the middle of a copy.
int rotateForever(wchar_t** argv) {
    static const std::atomic<bool> kNeverCancelled{false};
    platform::Clock& clock = platform::systemClock();
    yarv::targets::SharedLogFile file(clock);
    yarv::targets::LogRotator rotator(clock);
    yarv::targets::LogMutex mutex(clock);
    if (!file.place(L"", argv[2]) || !mutex.open(argv[2])) {
        return 2;
    }
    HANDLE startedEvent = openEvent(argv[3]);
    for (;;) {
        {
            HANDLE log = ::CreateFileW(file.path().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            LARGE_INTEGER size;
            size.QuadPart = testing_support::kPinnedLogLimitBytes;
            ::SetFilePointerEx(log, size, nullptr, FILE_BEGIN);
            ::SetEndOfFile(log);
            ::CloseHandle(log);
        }
        ::SetEvent(startedEvent);
        platform::MutexOwnership lock;
        yarv::targets::WaitBudget budget(INFINITE, yarv::targets::WaitBudget::Backoff::Ignore);
        if (mutex.tryAcquire(budget, lock) != yarv::targets::LogMutex::Wait::Acquired) {
            continue;
        }
        const bool started = rotator.begin(file, mutex) == yarv::targets::RotationOutcome::Claimed;
        lock.release();
        if (started && rotator.copy(file, mutex, kNeverCancelled) == yarv::targets::RotationOutcome::Copied) {
            rotator.lastStep(file, mutex);
        }
    }
}

int holdMutex(wchar_t** argv, bool abandon) {
    HANDLE mutex = ::CreateMutexW(nullptr, FALSE, argv[2]);
    if (mutex == nullptr || ::WaitForSingleObject(mutex, 30000) != WAIT_OBJECT_0) {
        return 2;
    }
    ::SetEvent(openEvent(argv[3]));
    if (abandon) {
        ::ExitProcess(0);  // still owning it
    }
    ::WaitForSingleObject(openEvent(argv[4]), 30000);
    ::ReleaseMutex(mutex);
    return 0;
}

int holdOpen(wchar_t** argv) {
    HANDLE file = ::CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return 2;
    }
    ::SetEvent(openEvent(argv[3]));
    ::WaitForSingleObject(openEvent(argv[4]), 30000);
    ::CloseHandle(file);
    return 0;
}

// Writes its records (the test holds the mutex meanwhile), logs nothing
// more and ends itself abruptly when told to, as a crash would.
int writeThenCrash(wchar_t** argv) {
    yarv::LogTargetDefault target;
    if (!openTarget(target, argv[2])) {
        return 2;
    }
    const unsigned count = static_cast<unsigned>(std::wcstoul(argv[3], nullptr, 10));
    for (unsigned n = 0; n < count; ++n) {
        writeRecord(target, L"crash", n);
    }
    ::SetEvent(openEvent(argv[4]));
    ::WaitForSingleObject(openEvent(argv[5]), 30000);
    ::TerminateProcess(::GetCurrentProcess(), 0);
    return 3;
}

using ProbeWrite = void(__cdecl*)(const wchar_t*, const wchar_t*);
using ProbeWriteAimed = void(__cdecl*)(const wchar_t*, const wchar_t*, const wchar_t*);
using ProbeSignalAtEnd = void(__cdecl*)(const wchar_t*);
std::wstring bareName;
std::wstring waitingEventName;
HANDLE returned = nullptr;
ProbeWriteAimed probeWriteAimed = nullptr;

DWORD WINAPI exitingWriter(void*) {
    probeWriteAimed(bareName.c_str(), recordText(L"exit", 1).c_str(), waitingEventName.c_str());
    ::SetEvent(returned);  // the test learns whether the exit came while it was still in there
    return 0;
}

template <typename Function>
Function probeFunction(HMODULE probe, const char* name) {
    return probe != nullptr ? reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(probe, name)))
                            : nullptr;
}

// The library whose log target lives in a static, as the product's does.
HMODULE loadProbe(const wchar_t* name = L"log_exit_probe.dll") { return ::LoadLibraryW(name); }

// The process exits while another of its threads is the log's writer,
// waiting for the mutex the test holds. The target lives in a library, whose
// end runs at exit once the other threads are gone; the library tells the
// test when that end begins.
int exitWhileWriting(wchar_t** argv) {
    const HMODULE probe = loadProbe();
    const auto write = probeFunction<ProbeWrite>(probe, "probeWrite");
    const auto signalAtEnd = probeFunction<ProbeSignalAtEnd>(probe, "probeSignalAtEnd");
    probeWriteAimed = probeFunction<ProbeWriteAimed>(probe, "probeWriteAimed");
    if (write == nullptr || signalAtEnd == nullptr || probeWriteAimed == nullptr) {
        return 2;
    }
    signalAtEnd(argv[6]);
    bareName = argv[2];
    waitingEventName = argv[5];
    returned = openEvent(argv[7]);
    write(bareName.c_str(), recordText(L"first", 0).c_str());  // opens the log, while it is free
    ::SetEvent(openEvent(argv[3]));
    ::WaitForSingleObject(openEvent(argv[4]), 30000);  // the test holds the mutex now
    HANDLE writer = ::CreateThread(nullptr, 0, &exitingWriter, nullptr, 0, nullptr);
    // The writer sets the event from inside its wait for the mutex, and
    // stays in it: the exit comes while it waits, whatever the timer's tick.
    ::WaitForSingleObject(openEvent(argv[5]), 30000);
    (void)writer;
    ::ExitProcess(0);
}

using ProbeWriteParked = void(__cdecl*)(const wchar_t*, const wchar_t*, const wchar_t*);
ProbeWriteParked probeWriteParked = nullptr;
std::wstring parkedEventName;

DWORD WINAPI parkedWriter(void*) {
    probeWriteParked(bareName.c_str(), recordText(L"parked", 1).c_str(), parkedEventName.c_str());
    return 0;  // never reached: it parks inside the writer role's lock
}

// The process exits while another of its threads is inside the writer
// role's lock, with `count` records of returned calls queued behind a peer
// that held the mutex (the test lets it go before the exit). Which library
// (`probe`) says which build of the target runs.
int exitWithAWriterParked(wchar_t** argv) {
    const HMODULE probe = loadProbe(argv[3]);
    const auto write = probeFunction<ProbeWrite>(probe, "probeWrite");
    probeWriteParked = probeFunction<ProbeWriteParked>(probe, "probeWriteParked");
    if (write == nullptr || probeWriteParked == nullptr) {
        return 2;
    }
    bareName = argv[2];
    parkedEventName = argv[7];
    const unsigned count = static_cast<unsigned>(std::wcstoul(argv[4], nullptr, 10));
    for (unsigned n = 0; n < count; ++n) {
        write(bareName.c_str(), recordText(L"returned", n).c_str());  // each waits in vain, and returns
    }
    ::SetEvent(openEvent(argv[5]));
    ::WaitForSingleObject(openEvent(argv[6]), 30000);  // the mutex is free again
    HANDLE writer = ::CreateThread(nullptr, 0, &parkedWriter, nullptr, 0, nullptr);
    (void)writer;
    ::WaitForSingleObject(openEvent(argv[8]), 30000);  // parked, and the test has looked at the log
    ::ExitProcess(0);
}

struct EndedWriter {
    yarv::LogTargetDefault* target;
    AnnouncingWaiter* waiter;
};

DWORD WINAPI writeAsTheWriter(void* argument) {
    auto* call = static_cast<EndedWriter*>(argument);
    call->waiter->announceThread = ::GetCurrentThreadId();
    call->target->writeWide(30, L"812", L"QEL", L"chan", nullptr, nullptr, nullptr, L"ended writer", nullptr, 0);
    return 0;
}

DWORD WINAPI endAtOnce(void*) { return 0; }

// Threads made and ended one after another until the system gives one of
// them `id` (Windows does so at once, Wine once hundreds are free), which is
// kept, alive and suspended; none when `most` went by without.
platform::UniqueHandle threadGivenId(DWORD id, int most, int& made) {
    for (made = 1; made <= most; ++made) {
        DWORD given = 0;
        platform::UniqueHandle thread(::CreateThread(nullptr, 0, &endAtOnce, nullptr, CREATE_SUSPENDED, &given));
        if (!thread.valid()) {
            break;
        }
        if (given == id) {
            return thread;
        }
        ::ResumeThread(thread.get());
        ::WaitForSingleObject(thread.get(), INFINITE);
    }
    return platform::UniqueHandle();
}

// A writer thread is ended inside its wait for the mutex (this thread holds
// it), its record queued; threads are made until one is given its id (Wine:
// the first reuse measured came at the 466th), which is kept alive; then
// this thread writes "next".
int endTheWriter(wchar_t** argv) {
    constexpr int kMostThreads = 3000;
    platform::Clock& clock = platform::systemClock();
    AnnouncingWaiter waiter;
    waiter.waiting.reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    yarv::LogTargetDefault target(clock, waiter);
    target.setName(L"QEL");
    if (!target.setLogFile(L"", argv[2]) || !target.initialize()) {
        return 2;
    }
    const platform::UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, argv[2]));
    if (::WaitForSingleObject(mutex.get(), 30000) != WAIT_OBJECT_0) {
        return 2;
    }
    EndedWriter call{&target, &waiter};
    DWORD endedId = 0;
    {
        const platform::UniqueHandle thread(::CreateThread(nullptr, 0, &writeAsTheWriter, &call, 0, &endedId));
        if (!thread.valid() || ::WaitForSingleObject(waiter.waiting.get(), 30000) != WAIT_OBJECT_0) {
            return 2;
        }
        ::TerminateThread(thread.get(), 1);
        ::WaitForSingleObject(thread.get(), INFINITE);
    }
    ::ReleaseMutex(mutex.get());
    int made = 0;
    const platform::UniqueHandle sameId = threadGivenId(endedId, kMostThreads, made);
    std::printf("[ ids ] the ended writer's id %lu %s after %d threads\n", endedId,
                sameId.valid() ? "names a live thread" : "was given to no thread", made - 1);
    // Long enough for the writer to be looked at (not an aim: any longer does as well).
    ::Sleep(static_cast<DWORD>(yarv::targets::kWriterStaleMs * 2));
    target.writeWide(30, L"812", L"QEL", L"chan", nullptr, nullptr, nullptr, L"next", nullptr, 0);
    target.uninitialize();
    if (sameId.valid()) {
        ::ResumeThread(sameId.get());
        ::WaitForSingleObject(sameId.get(), INFINITE);
    }
    return 0;
}

// Exits while a thread of the probe's is inside a lock that the probe's end enters.
int exitWithALockOrphaned(wchar_t** argv) {
    using OrphanALock = bool(__cdecl*)();
    const auto orphan = probeFunction<OrphanALock>(loadProbe(argv[2]), "probeOrphanALockForTheEnd");
    if (orphan == nullptr || !orphan()) {
        return 2;
    }
    ::ExitProcess(0);
}

// One record into a full log, then exit at once, as a short-lived host does.
int writeOneAndExit(wchar_t** argv) {
    const auto write = probeFunction<ProbeWrite>(loadProbe(), "probeWrite");
    if (write == nullptr) {
        return 2;
    }
    write(argv[2], recordText(L"exit", 1).c_str());
    ::ExitProcess(0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"write-until" && argc == 6) return writeUntil(argv);
    if (command == L"write" && argc == 6) return writeCount(argv, false);
    if (command == L"start-and-write" && argc == 6) return writeCount(argv, true);
    if (command == L"rotate-forever" && argc == 4) return rotateForever(argv);
    if (command == L"hold-mutex" && argc == 5) return holdMutex(argv, false);
    if (command == L"abandon-mutex" && argc == 4) return holdMutex(argv, true);
    if (command == L"hold-open" && argc == 5) return holdOpen(argv);
    if (command == L"write-then-crash" && argc == 6) return writeThenCrash(argv);
    if (command == L"exit-while-writing" && argc == 8) return exitWhileWriting(argv);
    if (command == L"write-one-and-exit" && argc == 3) return writeOneAndExit(argv);
    if (command == L"end-the-writer" && argc == 3) return endTheWriter(argv);
    if (command == L"exit-with-a-lock-orphaned" && argc == 3) return exitWithALockOrphaned(argv);
    if (command == L"exit-with-a-writer-parked" && argc == 9) return exitWithAWriterParked(argv);
    return 64;
}
