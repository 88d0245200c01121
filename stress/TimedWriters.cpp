/*
 * Runs a group of writer processes that share one stop event, each process with a tag of its own.
 * The constructor starts them, ready() tells whether go() makes sense, and stop() sets the event,
 * waits for all and compares the reported counts with the shape.
 */
#include "TimedWriters.h"

#include "ScopedTempFolder.h"

namespace stress {
namespace {

// More than a writer thread can write in any run: the stop event ends it.
constexpr wchar_t kUnboundedRecords[] = L"4000000000";

}  // namespace

TimedWriters::TimedWriters(const std::wstring& folder, const WriterShape& shape)
    : shape_(shape), group_(folder), stop_(testing_support::uniqueName(L"halvex-stress-stop")) {
    for (unsigned p = 0; p < shape.processes; ++p) {
        // start() stands left of &&, so later processes are still started after one has failed.
        started_ = group_.start(L"write-records",
                                {L"--tag", L"p" + std::to_wstring(p), L"--threads", std::to_wstring(shape.threads),
                                 L"--records", kUnboundedRecords, L"--letters", std::to_wstring(shape.letters),
                                 L"--pace", std::to_wstring(shape.pace), L"--stop", stop_.name(), L"--log",
                                 shape.log}) &&
                   started_;
    }
}

bool TimedWriters::ready() { return started_ && group_.allReady(); }

bool TimedWriters::stop(std::string& failure) {
    stop_.set();
    bool ended = group_.waitAll(failure);
    const std::size_t reported = group_.writtenCounts().size();
    // One count per thread: 4 processes of 8 threads must give 32.
    if (reported != shape_.processes * shape_.threads) {
        failure += " (" + std::to_string(reported) + " writers reported)";
        ended = false;
    }
    return ended;
}

}  // namespace stress
