#pragma once

// The parent's side of the timed writers (TimedCallWriter.h): processes of
// a run, released together by one event and stopped by another.
#include "FigureProcess.h"
#include "TimedCallWriter.h"

#include "ChildProcess.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bench {

struct FleetShape {
    std::wstring tag;  // processes are "<tag><p>", their threads "<tag><p>t<i>"
    unsigned processes = 1;
    unsigned threads = 1;
    unsigned pace = 0;
    bool openAtGo = false;
    // Stopped in two steps: pause() ends the writing, stop() the processes,
    // each of whose threads writes one record more first.
    bool pauses = false;
};

class WriterFleet {
public:
    // Results go to `resultFolder` (which must not be on a volume a run fills).
    WriterFleet(const FleetShape& shape, const std::wstring& resultFolder);
    WriterFleet(const WriterFleet&) = delete;
    WriterFleet& operator=(const WriterFleet&) = delete;

    // Every process started and ready.
    bool ready();
    void go() { go_.set(); }
    void pause() { pause_.set(); }
    // Stops them and reads what each reported; false when one did not end or report.
    bool stop();
    FigureProcess& process(std::size_t index) { return *processes_[index]; }

    // After stop(): what each writer thread wrote, by its tag, and how long its calls took.
    const std::map<std::wstring, WriterCalls>& calls() const { return calls_; }
    std::map<std::wstring, unsigned> written() const;
    double longestCallMs() const;
    double longestLaterCallMs() const;  // each thread's first call left out
    unsigned long long callsOverBound() const;

private:
    FleetShape shape_;
    testing_support::NamedEvent go_, stop_, pause_;
    std::vector<std::unique_ptr<testing_support::NamedEvent>> ready_;
    std::vector<std::wstring> results_;
    std::vector<std::unique_ptr<FigureProcess>> processes_;
    std::map<std::wstring, WriterCalls> calls_;
};

}  // namespace bench
