#pragma once

#include "ChildProcess.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace stress {

// Child processes of one run, all of this program in some role: each gets a
// ready event of its own and the run's go event, and writes its output to a
// file in `folder`.
class ChildGroup {
public:
    explicit ChildGroup(std::wstring folder);

    // Starts `role` with its arguments and --go and --ready; false when it did not start.
    bool start(const std::wstring& role, std::vector<std::wstring> arguments);
    // Waits until every child has said it is ready.
    bool allReady();
    const std::wstring& goName() const { return go_.name(); }
    void go() { go_.set(); }
    // Waits for every child; true when each ended with 0 within the bound.
    bool waitAll(std::string& failure);
    // The "<tag> <count>" lines of every child's output.
    std::map<std::wstring, unsigned> writtenCounts() const;
    std::size_t size() const { return children_.size(); }
    const std::wstring& outputPath(std::size_t index) const { return children_[index].output; }
    testing_support::ChildProcess& child(std::size_t index) { return *children_[index].process; }

private:
    struct Child {
        std::unique_ptr<testing_support::NamedEvent> ready;
        std::unique_ptr<testing_support::ChildProcess> process;
        std::wstring output;
    };
    std::wstring folder_;
    testing_support::NamedEvent go_;
    std::vector<Child> children_;
};

// The output a child wrote, as text.
std::string readOutput(const std::wstring& path);

}  // namespace stress
