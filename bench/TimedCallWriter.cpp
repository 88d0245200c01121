#include "TimedCallWriter.h"

#include "NumberedRecords.h"
#include "Stopwatch.h"
#include "StressConstants.h"

#include "logging/targets/LogTargetConstants.h"
#include "logging/targets/LogTargetDefault.h"
#include "platform/UniqueHandle.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace bench {
namespace {

using platform::UniqueHandle;

constexpr int kCannotStart = 2;
constexpr unsigned long kGoWaitMs = 600000;
constexpr double kHostBoundMs = static_cast<double>(yarv::targets::kRecordWaitMs);

UniqueHandle openEvent(const std::wstring& name) {
    return UniqueHandle(name.empty() ? nullptr : ::OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE, name.c_str()));
}

bool openTarget(yarv::LogTargetDefault& target, const stress::StressOptions& options) {
    target.setName(stress::kRegistryKey);
    return target.setLogFile(L"", options.text(L"log", stress::kLogName)) && target.initialize();
}

using TextFile = std::unique_ptr<FILE, int (*)(FILE*)>;

}  // namespace

int timedCallWriterMain(const stress::StressOptions& options) {
    const UniqueHandle go = openEvent(options.text(L"go"));
    const UniqueHandle ready = openEvent(options.text(L"ready"));
    const UniqueHandle stop = openEvent(options.text(L"stop"));
    const UniqueHandle pause = openEvent(options.text(L"pause"));
    const std::wstring tag = options.text(L"tag", L"w");
    const unsigned threads = options.number(L"threads", 1);
    const unsigned letters = options.number(L"letters", stress::kDefaultLetters);
    const unsigned pace = options.number(L"pace", 0);
    const bool openAtGo = options.text(L"open-at", L"start") == L"go";
    const std::wstring processId = std::to_wstring(::GetCurrentProcessId());
    if (!go.valid() || !stop.valid()) {
        return kCannotStart;
    }
    yarv::LogTargetDefault target;
    if (!openAtGo && !openTarget(target, options)) {
        return kCannotStart;
    }
    std::atomic<bool> stopped{false};
    std::thread watcher([&] {
        ::WaitForSingleObject(pause.valid() ? pause.get() : stop.get(), INFINITE);
        stopped = true;
    });
    if (ready.valid()) {
        ::SetEvent(ready.get());
    }
    ::WaitForSingleObject(go.get(), kGoWaitMs);

    // A host's first call opens the target: timed as the first thread's first call.
    double openMs = 0;
    if (openAtGo) {
        const double start = counterMs();
        if (!openTarget(target, options)) {
            stopped = true;
        }
        openMs = counterMs() - start;
    }
    std::vector<WriterCalls> calls(threads);
    const auto write = [&](const std::wstring& own, unsigned n) {
        const std::wstring message = stress::numberedMessage(own, n, letters);
        target.writeWide(stress::kInfoLevel, processId.c_str(), stress::kRegistryKey, stress::kWriterChannel, nullptr,
                         nullptr, nullptr, message.c_str(), nullptr, 0);
    };
    std::vector<std::thread> writers;
    for (unsigned t = 0; t < threads; ++t) {
        writers.emplace_back([&, t] {
            const std::wstring own = tag + L"t" + std::to_wstring(t);
            WriterCalls& mine = calls[t];
            for (unsigned n = 0; !stopped.load(std::memory_order_relaxed); ++n) {
                const double start = counterMs();
                write(own, n);
                const double took = counterMs() - start + (n == 0 && t == 0 ? openMs : 0);
                mine.written = n + 1;
                mine.longestMs = took > mine.longestMs ? took : mine.longestMs;
                if (n != 0) {
                    mine.longestLaterMs = took > mine.longestLaterMs ? took : mine.longestLaterMs;
                }
                mine.overBound += took > kHostBoundMs ? 1 : 0;
                if (pace != 0 && n % pace == pace - 1) {
                    ::Sleep(1);
                }
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    watcher.join();
    if (pause.valid()) {
        ::WaitForSingleObject(stop.get(), INFINITE);
        for (unsigned t = 0; t < threads; ++t) {
            write(tag + L"t" + std::to_wstring(t), calls[t].written++);
        }
    }
    target.uninitialize();
    const TextFile out(_wfopen(options.text(L"result").c_str(), L"w"), std::fclose);
    if (!out) {
        return kCannotStart;
    }
    for (unsigned t = 0; t < threads; ++t) {
        std::fprintf(out.get(), "%ls %u %.3f %.3f %u\n", (tag + L"t" + std::to_wstring(t)).c_str(), calls[t].written,
                     calls[t].longestMs, calls[t].longestLaterMs, calls[t].overBound);
    }
    return std::fflush(out.get()) == 0 ? 0 : kCannotStart;
}

int oneCallMain(const stress::StressOptions& options) {
    yarv::LogTargetDefault target;
    if (!openTarget(target, options)) {
        return kCannotStart;
    }
    const std::wstring processId = std::to_wstring(::GetCurrentProcessId());
    target.writeWide(stress::kInfoLevel, processId.c_str(), stress::kRegistryKey, stress::kWriterChannel, nullptr,
                     nullptr, nullptr, stress::numberedMessage(L"once", 0, 1).c_str(), nullptr, 0);
    target.uninitialize();
    return 0;
}

bool readWriterCalls(const std::wstring& path, std::map<std::wstring, WriterCalls>& calls) {
    const TextFile in(_wfopen(path.c_str(), L"r"), std::fclose);
    if (!in) {
        return false;
    }
    bool any = false;
    wchar_t tag[64];
    WriterCalls line;
    while (std::fwscanf(in.get(), L"%63ls %u %lf %lf %u", tag, &line.written, &line.longestMs, &line.longestLaterMs,
                        &line.overBound) == 5) {
        calls[tag] = line;
        any = true;
    }
    return any;
}

}  // namespace bench
