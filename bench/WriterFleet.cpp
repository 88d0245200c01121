#include "WriterFleet.h"

#include "ScopedTempFolder.h"

#include <windows.h>

#include <algorithm>

namespace bench {
namespace {

constexpr unsigned long kReadyWaitMs = 60000;
constexpr unsigned long kReadyPollMs = 50;
constexpr unsigned long kEndWaitMs = 120000;

}  // namespace

WriterFleet::WriterFleet(const FleetShape& shape, const std::wstring& resultFolder)
    : shape_(shape),
      go_(testing_support::uniqueName(L"rotation-figures-go")),
      stop_(testing_support::uniqueName(L"rotation-figures-stop")),
      pause_(testing_support::uniqueName(L"rotation-figures-pause")) {
    for (unsigned p = 0; p < shape.processes; ++p) {
        const std::wstring name = shape.tag + std::to_wstring(p);
        ready_.push_back(std::make_unique<testing_support::NamedEvent>(testing_support::uniqueName(L"rotation-figures-ready")));
        results_.push_back(resultFolder + testing_support::uniqueName(L"writer-") + L".txt");
        processes_.push_back(std::make_unique<FigureProcess>(
            L"writer --tag " + name + L" --threads " + std::to_wstring(shape.threads) + L" --pace " +
            std::to_wstring(shape.pace) + L" --open-at " + (shape.openAtGo ? L"go" : L"start") + L" --ready " +
            ready_.back()->name() + L" --go " + go_.name() + L" --stop " + stop_.name() +
            (shape.pauses ? L" --pause " + pause_.name() : L"") + L" --result \"" + results_.back() + L"\""));
    }
}

bool WriterFleet::ready() {
    for (std::size_t p = 0; p < processes_.size(); ++p) {
        if (!processes_[p]->started()) {
            return false;
        }
        // Ready, or ended: a writer that could not open the log says so by ending.
        bool isReady = false;
        for (unsigned long waited = 0; !isReady && waited < kReadyWaitMs; waited += kReadyPollMs) {
            isReady = ready_[p]->wait(kReadyPollMs);
            if (!isReady && ::WaitForSingleObject(processes_[p]->handle(), 0) == WAIT_OBJECT_0) {
                return false;
            }
        }
        if (!isReady) {
            return false;
        }
    }
    return true;
}

bool WriterFleet::stop() {
    pause_.set();
    stop_.set();
    bool all = true;
    for (std::size_t p = 0; p < processes_.size(); ++p) {
        processes_[p]->resume();
        if (processes_[p]->wait(kEndWaitMs) != 0) {
            processes_[p]->kill();
            all = false;
        }
        all = readWriterCalls(results_[p], calls_) && all;
        ::DeleteFileW(results_[p].c_str());
    }
    return all && calls_.size() == static_cast<std::size_t>(shape_.processes) * shape_.threads;
}

std::map<std::wstring, unsigned> WriterFleet::written() const {
    std::map<std::wstring, unsigned> counts;
    for (const auto& [tag, calls] : calls_) {
        counts[tag] = calls.written;
    }
    return counts;
}

double WriterFleet::longestCallMs() const {
    double longest = 0;
    for (const auto& entry : calls_) {
        longest = std::max(longest, entry.second.longestMs);
    }
    return longest;
}

double WriterFleet::longestLaterCallMs() const {
    double longest = 0;
    for (const auto& entry : calls_) {
        longest = std::max(longest, entry.second.longestLaterMs);
    }
    return longest;
}

unsigned long long WriterFleet::callsOverBound() const {
    unsigned long long over = 0;
    for (const auto& entry : calls_) {
        over += entry.second.overBound;
    }
    return over;
}

}  // namespace bench
