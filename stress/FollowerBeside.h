#pragma once

#include "ChildProcess.h"
#include "StressReport.h"

#include <memory>
#include <string>

namespace stress {

// trelm-log --follow beside a run's writers, as a support engineer runs it:
// started before they write, stopped once they have ended and it has caught
// up; what it showed is then compared, line by line, with what reading the
// folder's files afterwards shows. Every record once, in order, or the run
// fails.
class FollowerBeside {
public:
    explicit FollowerBeside(const std::wstring& folder);
    bool started() const;
    // After the writers ended: waits until the follower's output has stopped
    // growing, ends it, reads the folder whole and reports the comparison.
    void finish(StressReport& report);

private:
    std::wstring folder_;
    std::wstring followed_;
    std::unique_ptr<testing_support::ChildProcess> follower_;
};

}  // namespace stress
