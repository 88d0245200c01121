/*
 * Holds the bodies of child processes that a parent steers through named events given as options.
 * One role writes numbered records from several threads through one shared target, another writes
 * records and then sits on the log's mutex, and a third takes and returns that mutex on cue. They
 * answer through events, printed counts and the exit code, where kChildCannotOpenLog also stands
 * for a mutex that could not be had.
 */
#include "WriterRoles.h"

#include "NumberedRecords.h"
#include "StressConstants.h"

#include "logging/targets/LogTargetDefault.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace stress {
namespace {

// An empty name opens nothing and leaves the handle null, so an event that was not given shows up
// as not valid. The two access rights let the same helper serve events that are set here and
// events that are waited for.
platform::UniqueHandle openEvent(const std::wstring& name) {
    return platform::UniqueHandle(
        name.empty() ? nullptr : ::OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name.c_str()));
}

bool openTarget(yarv::LogTargetDefault& target, const StressOptions& options) {
    target.setName(kRegistryKey);
    return target.setLogFile(L"", options.text(L"log", kLogName)) && target.initialize();
}

void writeNumbered(yarv::LogTargetDefault& target, const std::wstring& processId, const std::wstring& tag, unsigned n,
                   unsigned letters) {
    target.writeWide(kInfoLevel, processId.c_str(), kRegistryKey, kWriterChannel, nullptr, nullptr, nullptr,
                     numberedMessage(tag, n, letters).c_str(), nullptr, 0);
}

}  // namespace

// Opens the log before it sets the ready event, so a parent that sees the event knows that writing
// can begin. The target is shared by all threads and is uninitialized only after the last of them
// has been joined.
int writeRecordsRole(const StressOptions& options) {
    yarv::LogTargetDefault target;
    if (!openTarget(target, options)) {
        return kChildCannotOpenLog;
    }
    const auto go = openEvent(options.text(L"go"));
    const auto ready = openEvent(options.text(L"ready"));
    const auto stop = openEvent(options.text(L"stop"));
    const std::wstring tag = options.text(L"tag", L"w");
    const unsigned threads = options.number(L"threads", 1);
    const unsigned records = options.number(L"records", 1000);
    const unsigned letters = options.number(L"letters", kDefaultLetters);
    const unsigned pace = options.number(L"pace", 0);
    const std::wstring processId = std::to_wstring(::GetCurrentProcessId());

    // One thread watches the stop event, so that writers only read a flag.
    std::atomic<bool> stopped{false};
    std::thread watcher;
    // Without a stop event there is no watcher, the flag stays false and the writers end by their
    // count alone.
    if (stop.valid()) {
        watcher = std::thread([&] {
            ::WaitForSingleObject(stop.get(), INFINITE);
            stopped = true;
        });
    }
    if (ready.valid()) {
        ::SetEvent(ready.get());
    }
    ::WaitForSingleObject(go.get(), kChildStartWaitMs);

    // Sized once before the threads start. Each thread writes only its own element and the sums
    // are read after the joins, so no lock is needed.
    std::vector<unsigned> written(threads, 0);
    std::vector<std::thread> writers;
    for (unsigned t = 0; t < threads; ++t) {
        writers.emplace_back([&, t] {
            const std::wstring own = tag + L"t" + std::to_wstring(t);
            // Relaxed order is enough, since the flag guards no other data; a stop seen late only
            // costs some more records.
            for (unsigned n = 0; n < records && !stopped.load(std::memory_order_relaxed); ++n) {
                writeNumbered(target, processId, own, n, letters);
                written[t] = n + 1;
                // With a pace of 100 the thread sleeps after n = 99, 199 and so on. The test for 0
                // must come first, or the remainder would divide by zero.
                if (pace != 0 && n % pace == pace - 1) {
                    ::Sleep(1);
                }
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    target.uninitialize();
    for (unsigned t = 0; t < threads; ++t) {
        std::printf("%ls %u\n", (tag + L"t" + std::to_wstring(t)).c_str(), written[t]);
    }
    std::fflush(stdout);
    if (watcher.joinable()) {
        watcher.detach();  // the process ends here; the stop event may never come
    }
    return 0;
}

// Writes its records first and keeps the target open while it holds the mutex.
int holdMutexRole(const StressOptions& options) {
    yarv::LogTargetDefault target;
    if (!openTarget(target, options)) {
        return kChildCannotOpenLog;
    }
    const std::wstring processId = std::to_wstring(::GetCurrentProcessId());
    const std::wstring tag = options.text(L"tag", L"holder");
    const unsigned records = options.number(L"records", 100);
    for (unsigned n = 0; n < records; ++n) {
        writeNumbered(target, processId, tag, n, kDefaultLetters);
    }
    // The log's mutex is named after the log file.
    const platform::UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, target.fileName().c_str()));
    if (!mutex.valid() || ::WaitForSingleObject(mutex.get(), kChildStartWaitMs) != WAIT_OBJECT_0) {
        return kChildCannotOpenLog;
    }
    ::SetEvent(openEvent(options.text(L"held")).get());
    ::Sleep(INFINITE);
    // Not reached, as Sleep(INFINITE) does not return.
    return 0;
}

int holdMutexOnCueRole(const StressOptions& options) {
    // This role opens no target, so the mutex is named by the log option exactly as given.
    // CreateMutexW opens a mutex that already exists, so it does not matter which process comes
    // first.
    const platform::UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, options.text(L"log", kLogName).c_str()));
    const auto take = openEvent(options.text(L"take"));
    const auto taken = openEvent(options.text(L"taken"));
    const auto release = openEvent(options.text(L"release"));
    const auto released = openEvent(options.text(L"released"));
    // A parent that dies (a host that the DLL brings down, say) leaves no peer behind.
    const platform::UniqueHandle parent(
        ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(options.number(L"parent", 0))));
    if (!mutex.valid() || !take.valid() || !taken.valid() || !release.valid() || !released.valid() ||
        !parent.valid()) {
        return kChildCannotOpenLog;
    }
    for (;;) {
        const HANDLE cues[] = {take.get(), parent.get()};
        // Anything but the first cue, be it the parent's end or a failed wait, ends the role.
        if (::WaitForMultipleObjects(2, cues, FALSE, INFINITE) != WAIT_OBJECT_0) {
            return 0;
        }
        const DWORD owned = ::WaitForSingleObject(mutex.get(), kChildStartWaitMs);
        // WAIT_ABANDONED also makes this thread the owner: the previous one ended without
        // releasing the mutex.
        if (owned != WAIT_OBJECT_0 && owned != WAIT_ABANDONED) {
            return kChildCannotOpenLog;
        }
        ::SetEvent(taken.get());
        ::WaitForSingleObject(release.get(), INFINITE);
        ::ReleaseMutex(mutex.get());
        ::SetEvent(released.get());
    }
}

}  // namespace stress
