#pragma once

#include "ChildGroup.h"

#include <map>
#include <string>

namespace stress {

struct WriterShape {
    unsigned processes;
    unsigned threads;
    unsigned letters;
    unsigned pace;     // a 1 ms pause after this many records of a thread; 0 for none
    std::wstring log;  // the log's file name
};

// Writer processes that write numbered records, each thread tagged
// "p<process>t<thread>", from go() until stop(), however long that is.
class TimedWriters {
public:
    TimedWriters(const std::wstring& folder, const WriterShape& shape);

    // All started and ready to go.
    bool ready();
    void go() { group_.go(); }
    // Tells them to stop and waits for them; false, with what went wrong,
    // when one did not end by itself or not every writer reported.
    bool stop(std::string& failure);
    // What each writer thread wrote, by its tag.
    std::map<std::wstring, unsigned> written() const { return group_.writtenCounts(); }

private:
    WriterShape shape_;
    ChildGroup group_;
    testing_support::NamedEvent stop_;
    bool started_ = true;
};

}  // namespace stress
